// Fuzz target for installation rules. Input: a rule's key, a line feed, then its value. The rule
// is checked as an INI-entry rule and as a file rule on a small machine (SYSTEM.INI, one module
// file, one plain file, a directory), then through the configuration file as a section of each
// kind. Every result must be one of its kind's codes, the report of a problem must consist of
// whole lines, and a rule that holds writes nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/config_file.h"
#include "install/installation_check.h"
#include "platform/profile.h"
#include "platform/ui/ui.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "installation rule invariant broken: %s\n", what);
    std::abort();
  }
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The machine root and the configuration file, made once per process and removed at its end.
struct Machine {
  std::string root;
  Machine() {
    char pattern[] = "/tmp/vidprobe-fuzz-rule-XXXXXX";
    Check(mkdtemp(pattern) != nullptr, "temporary directory");
    root = pattern;
    std::filesystem::create_directories(root + "/WINDOWS/SYSTEM/SUBDIR.DLL");
    Write(root + "/WINDOWS/SYSTEM.INI",
          "[display]\r\nprofile=TAVO.INI\r\n[mci]\r\nmpegvideo=VOVOZOZU.DRV /x\r\n");
    Write(root + "/WINDOWS/SYSTEM/TAVO.INI", "[Driver]\r\nBoardDriver=yes\r\n");
    Write(root + "/WINDOWS/SYSTEM/DDRAW.DLL", "not a module");
    Write(root + "/WINDOWS/DDRAW.DLL", "a second copy");
    setenv("VIDPROBE_ROOT", root.c_str(), 1);
    common::SetConfigFilePath(root + "/VIDPROBE.INI");
  }
  ~Machine() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

bool WholeLines(const std::string& text) {
  return text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

ui::DialogTemplate LogTemplate() {
  ui::DialogTemplate t;
  t.name = "FUZZ";
  t.controls.push_back({1012, ui::ControlKind::Edit, "", 0, 0, 100, 100, ui::kMultiline});
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine machine;
  static ui::Dialog dialog(LogTemplate());
  static ui::EditBox log(dialog, LogTemplate().controls[0]);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string key(input.substr(0, newline));
  const std::string value(input.substr(newline + 1));
  using namespace install;

  CheckResult entry = CheckIniEntry(key, value);
  Check(entry == CheckPassed || entry == IniFileMissing || entry == IniEntryMissing ||
            entry == IniValueWrong || entry == IniValueForbidden,
        "INI-entry rule result");
  log.SetText(std::string());
  ReportIniEntryProblem(&log, entry, key, value);
  Check((entry == CheckPassed) == log.text().empty(), "an INI-entry problem is reported");
  Check(WholeLines(log.text()), "INI-entry report of whole lines");

  std::string required, name;
  CheckResult file = CheckInstalledFile(key, value, &required, &name);
  Check(file == CheckPassed || file == FileMissing || file == FileTooOld ||
            file == FileVersionTooOld || file == IndirectEntryMissing,
        "file rule result");
  Check(file != IndirectEntryMissing || (!key.empty() && key[0] == '%'),
        "only an indirect rule misses its entry");

  log.SetText(std::string());
  CheckResult copies = FindMultipleCopies(&log, key);
  Check(copies == CheckPassed || copies == MultipleCopies, "copy search result");
  Check((copies == MultipleCopies) == !log.text().empty(), "copies are reported");
  Check(WholeLines(log.text()), "copy report of whole lines");

  // Through the configuration file: one rule in a section of each kind. Keys and values the
  // file cannot hold are refused by the writer and leave the sections empty.
  const std::string& config = common::ConfigFilePath();
  platform::profile::WriteString(config, "CORVANEENTRIES", std::nullopt, std::nullopt);
  platform::profile::WriteString(config, "CORVANEFILES", std::nullopt, std::nullopt);
  platform::profile::WriteString(config, "CORVANEENTRIES", key, value);
  platform::profile::WriteString(config, "CORVANEFILES", key, value);
  log.SetText(std::string());
  int entries = CheckIniEntries(&log, "CORVANEENTRIES");
  Check(entries == 0 || entries == 1, "INI-entry section result");
  Check(WholeLines(log.text()), "INI-entry section report of whole lines");
  Check(entries == 1 || !log.text().empty(), "a failing INI-entry section is reported");
  log.SetText(std::string());
  int files = CheckInstalledFiles(&log, "CORVANEFILES");
  Check(files == 0 || files == 1, "file section result");
  Check(WholeLines(log.text()), "file section report of whole lines");
  Check(files == 1 || !log.text().empty(), "a failing file section is reported");
  return 0;
}
