#include "install/installation_check.h"

#include <algorithm>
#include <chrono>

#include "common/config_file.h"
#include "common/file_search.h"
#include "common/profile_fields.h"
#include "common/text_ops.h"
#include "engine/test_engine.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/string_ids.h"
#include "platform/text.h"
#include "report/result_log.h"

namespace install {
namespace {

// Labels of the report (string table).

constexpr char kMustExist[] = "MUSTEXIST";
constexpr char kFindMultiple[] = "FINDMULTIPLE";
constexpr char kInEntries[] = "INENTRIES";
constexpr char kWindowsMacro[] = "%WINDOWS%";
constexpr char kSystemMacro[] = "%SYSTEM%";

// Fields of a rule value. The whole value: the copy search's flag. An indirect rule's value:
// the other INI file, its section, and the flag that the entry may be missing.
constexpr int kFindMultipleField = 4;
constexpr int kIniFileField = 0;
constexpr int kSectionField = 1;
constexpr int kExpectedField = 2;
constexpr int kInEntriesField = 5;
// A file rule's own fields (counted after the INI file and section in an indirect rule).
constexpr int kExistenceField = 0;
constexpr int kDateField = 1;
constexpr int kVersionField = 2;

std::string Field(const std::string& text, int index) {
  return common::GetField(text.c_str(), ',', index);
}

std::string WithoutBlanks(std::string_view value) {
  std::string text(value);
  return common::RemoveChar(text, ' ');
}

// Upper case as the comparisons of the rules use it: ASCII letters only, so that names with
// other letters still match the directory's own spelling.
std::string ToUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The path with its macros expanded, in the form shown (upper case) and in the form looked up
// (the letters as written). The lookup keeps the letter case because names outside the machine
// root are matched exactly by the file system; inside it both forms find the same file. The
// macros are found in the upper-case form; both forms have the same length at every step.
struct ExpandedPath {
  std::string shown;
  std::string lookup;
};

ExpandedPath Expand(std::string_view path) {
  ExpandedPath result{ToUpper(path), std::string(path)};
  auto replace = [&result](std::string_view macro, const std::string& directory) {
    size_t at = result.shown.find(macro);
    if (at == std::string::npos) return;
    result.shown.replace(at, macro.size(), directory);
    result.lookup.replace(at, macro.size(), directory);
  };
  replace(kWindowsMacro, platform::WindowsDirectory());
  replace(kSystemMacro, platform::SystemDirectory());
  return result;
}

// Where the platform's file-open search finds a name: a path as it is, a bare name in the
// standard directories and the search path. Only a file that can be opened for reading counts,
// as the existence test opens the file; a directory is no file.
std::string FindReadableFile(std::string_view name) {
  std::string path = common::FindExistingFile(name);
  if (path.empty() || !platform::files::IsReadableFile(path)) return std::string();
  return path;
}

// An entry of another INI file named by a rule (macros allowed), or the empty text when the file,
// the section or the entry is missing.
std::string ReadOtherIni(const std::string& iniPath, const std::string& section,
                         std::string_view key, size_t bufferSize) {
  std::string file = FindReadableFile(Expand(iniPath).lookup);
  if (file.empty()) return std::string();
  return platform::profile::GetString(file, section, key, "", bufferSize);
}

// True when the file's last-write date (UTC) lies before the minimum date "YYYY.MM.DD". The
// components are compared in order; one that is empty in the rule is skipped, one that is not a
// number reads as 0.
bool DateTooOld(int64_t lastWriteTime, const std::string& minimum) {
  using namespace std::chrono;
  const year_month_day date{floor<days>(sys_seconds{seconds{lastWriteTime}})};
  const int64_t file[3] = {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                           static_cast<unsigned>(date.day())};
  for (int i = 0; i < 3; ++i) {
    std::string component = common::GetField(minimum.c_str(), '.', i);
    if (component.empty()) continue;
    int64_t wanted = platform::ParseLeadingInt(component);
    if (file[i] < wanted) return true;
    if (file[i] > wanted) return false;
  }
  return false;
}

// True when the file's version is below the minimum "a.b.c.d" (up to four components). The
// comparison ends at the first empty component. A file without version information passes.
bool VersionTooOld(const std::string& path, const std::string& minimum) {
  platform::module::FixedFileInfo info;
  if (!platform::module::ReadFileVersion(path, &info)) return false;
  const uint32_t file[4] = {info.fileVersionMs >> 16, info.fileVersionMs & 0xFFFF,
                            info.fileVersionLs >> 16, info.fileVersionLs & 0xFFFF};
  for (int i = 0; i < 4; ++i) {
    std::string component = common::GetField(minimum.c_str(), '.', i);
    if (component.empty()) return false;
    // A component is a 16-bit number: a required value beyond it can never be met and is held
    // at the largest one rather than wrapped round to a small number; a negative one is 0.
    int64_t wanted = std::clamp<int64_t>(platform::ParseLeadingInt(component), 0, 0xFFFF);
    if (file[i] > wanted) return false;
    if (file[i] < wanted) return true;
  }
  return false;
}

// The rule fields of a file rule: the whole value, or in an indirect rule what follows the INI
// file and the section.
std::string FileRuleFields(const std::string& rule, bool indirect) {
  if (!indirect) return rule;
  size_t first = rule.find(',');
  size_t second = first == std::string::npos ? first : rule.find(',', first + 1);
  return second == std::string::npos ? std::string() : rule.substr(second + 1);
}

void AppendDetailLines(ui::EditBox* log, const std::string& file, const std::string& section,
                       const std::string& entry) {
  report::AppendLogText(log, "  ", 0);
  report::AppendLogString(log, strings::kIniFileLabel, 0);
  report::AppendLogText(log, file, 1);
  report::AppendLogText(log, "  ", 0);
  report::AppendLogString(log, strings::kSectionLabel, 0);
  report::AppendLogText(log, "[" + section + "]", 1);
  report::AppendLogText(log, "  ", 0);
  report::AppendLogString(log, strings::kEntryLabel, 0);
  report::AppendLogText(log, entry, 2);
}

}  // namespace

std::string ExpandPathMacros(std::string_view path) {
  return Expand(path).shown;
}

CheckResult CheckIniEntry(std::string_view key, std::string_view value) {
  const std::string rule = WithoutBlanks(value);
  const std::string file = FindReadableFile(Expand(Field(rule, kIniFileField)).lookup);
  if (file.empty()) return IniFileMissing;
  std::string expected = Field(rule, kExpectedField);
  const bool negated = !expected.empty() && expected[0] == '!';
  if (negated) expected.erase(0, 1);
  std::string entry =
      platform::profile::GetString(file, Field(rule, kSectionField), key, "", kIniEntryBuffer);
  if (entry.empty()) return negated ? CheckPassed : IniEntryMissing;
  const bool contained = ToUpper(entry).find(ToUpper(expected)) != std::string::npos;
  if (negated) return !expected.empty() && contained ? IniValueForbidden : CheckPassed;
  return !expected.empty() && !contained ? IniValueWrong : CheckPassed;
}

std::string ReadIndirectFileName(std::string_view key, std::string_view value) {
  const std::string rule = WithoutBlanks(value);
  std::string_view entry = key.substr(key.empty() ? 0 : 1);
  if (entry.empty()) return std::string();
  return ReadOtherIni(Field(rule, kIniFileField), Field(rule, kSectionField), entry,
                      kIndirectNameBuffer);
}

CheckResult CheckInstalledFile(std::string_view key, std::string_view value, std::string* required,
                               std::string* name) {
  const std::string rule = WithoutBlanks(value);
  required->clear();
  *name = ExpandPathMacros(key);
  const bool indirect = !key.empty() && key[0] == '%';
  std::string file(key);
  if (indirect) {
    std::string named = ReadIndirectFileName(key, rule);
    if (named.empty()) {
      return platform::EqualsIgnoreCase(Field(rule, kInEntriesField), kInEntries)
                 ? CheckPassed
                 : IndirectEntryMissing;
    }
    *name = named;
    file = named;
  }
  const std::string fields = FileRuleFields(rule, indirect);
  // An entry such as a program followed by its arguments names the program.
  file = file.substr(0, file.find(' '));

  const std::string path = FindReadableFile(file);
  platform::files::DirEntry entry;
  if (path.empty() || !platform::files::GetEntry(path, &entry)) {
    return platform::EqualsIgnoreCase(Field(fields, kExistenceField), kMustExist) ? FileMissing
                                                                                  : CheckPassed;
  }
  *name = entry.name;

  *required = Field(fields, kDateField);
  if (!required->empty() && DateTooOld(entry.lastWriteTime, *required)) return FileTooOld;

  *required = Field(fields, kVersionField);
  if (required->empty()) return CheckPassed;
  return VersionTooOld(path, *required) ? FileVersionTooOld : CheckPassed;
}

void ReportIniEntryProblem(ui::EditBox* log, CheckResult code, std::string_view key,
                           std::string_view value) {
  const std::string rule(value);
  const std::string file = ExpandPathMacros(Field(rule, kIniFileField));
  const std::string section = Field(rule, kSectionField);
  const std::string expected = Field(rule, kExpectedField);
  std::string entry(key.substr(!key.empty() && key[0] == '%' ? 1 : 0));
  switch (code) {
    case IniFileMissing:
      report::AppendLogString(log, strings::kIniFileNotFound, 1);
      report::AppendLogText(log, "  ", 0);
      report::AppendLogText(log, file, 2);
      break;
    case IniEntryMissing:
      report::AppendLogString(log, strings::kIniEntryNotFound, 1);
      AppendDetailLines(log, file, section, entry + "=" + expected);
      break;
    case IniValueWrong:
      report::AppendLogString(log, strings::kWrongValue, 1);
      AppendDetailLines(log, file, section, entry + "=" + expected);
      break;
    case IndirectEntryMissing:
      report::AppendLogString(log, strings::kWrongValue, 1);
      AppendDetailLines(log, file, section, entry);
      break;
    case IniValueForbidden:
      report::AppendLogString(log, strings::kForbiddenValue, 1);
      AppendDetailLines(log, file, section,
                        entry + "=" + expected.substr(expected.empty() ? 0 : 1));
      break;
    default:
      break;
  }
}

CheckResult FindMultipleCopies(ui::EditBox* log, std::string_view key) {
  int found = 0;
  std::string first;
  common::FindFilesInStandardDirs(
      key, common::kPlaceWindowsDir | common::kPlaceSystemDir | common::kPlaceProgramDir, false,
      [&](const std::string& path) {
        ++found;
        if (found == 1) {
          first = path;
          return 1;
        }
        if (found == 2) {
          report::AppendLogString(log, strings::kMultipleVersions, 1);
          report::AppendLogText(log, "   " + first, 1);
        }
        report::AppendLogText(log, "   " + path, 1);
        return 1;
      });
  return found > 1 ? MultipleCopies : CheckPassed;
}

int CheckIniEntries(ui::EditBox* log, std::string_view section) {
  int result = 1;
  const platform::profile::Snapshot config = common::ReadConfigFile();
  for (const std::string& key : common::SectionKeys(config, section)) {
    const std::string rule = WithoutBlanks(common::ReadRuleValue(config, section, key));
    if (rule.empty()) continue;
    CheckResult code = CheckIniEntry(key, rule);
    if (code == CheckPassed) continue;
    result = 0;
    ReportIniEntryProblem(log, code, key, rule);
  }
  return result;
}

int CheckInstalledFiles(ui::EditBox* log, std::string_view section) {
  int result = 1;
  const platform::profile::Snapshot config = common::ReadConfigFile();
  for (const std::string& key : common::SectionKeys(config, section)) {
    const std::string rule = WithoutBlanks(common::ReadRuleValue(config, section, key));
    if (rule.empty()) continue;
    std::string required, name;
    CheckResult code = CheckInstalledFile(key, rule, &required, &name);
    if (code != CheckPassed) result = 0;
    switch (code) {
      case FileMissing:
        report::AppendLogText(log, name + ": ", 0);
        report::AppendLogString(log, strings::kFileDoesNotExist, 1);
        break;
      case FileTooOld:
        common::FormatDateForDisplay(strings::kDateDisplayFormat, required,
                                     common::kRuleValueBuffer);
        report::AppendLogText(log, name + ": ", 0);
        report::AppendLogString(log, strings::kFileTooOld, 0);
        report::AppendLogString(log, strings::kDateRequired, 0);
        report::AppendLogText(log, required, 1);
        break;
      case FileVersionTooOld:
        report::AppendLogText(log, name + ": ", 0);
        report::AppendLogString(log, strings::kVersionTooOld, 0);
        report::AppendLogString(log, strings::kVersionRequired, 0);
        report::AppendLogText(log, required, 1);
        break;
      case IndirectEntryMissing:
        ReportIniEntryProblem(log, code, key, rule);
        break;
      default:
        break;
    }
    if (platform::EqualsIgnoreCase(Field(rule, kFindMultipleField), kFindMultiple))
      FindMultipleCopies(log, key);
  }
  return result;
}

bool RunInstallationCheck(ui::EditBox* log, int directDrawState) {
  // Every section is checked, whatever the one before found.
  auto section = [log](int held) {
    if (held == 0) report::AppendLogText(log, "", 1);
    return held != 0;
  };
  bool held = section(CheckIniEntries(log, common::ini::kDDrawEntries));
  held = section(CheckInstalledFiles(log, common::ini::kDDrawFiles)) && held;
  if (directDrawState != engine::kBoardDriverFound) return held;
  held = section(CheckIniEntries(log, common::ini::kTavoDDrawEntries)) && held;
  held = section(CheckInstalledFiles(log, common::ini::kTavoDDrawFiles)) && held;
  return held;
}

bool WriteInstallationReport(ui::EditBox* log) {
  report::WriteResultHeader(log);
  // The object is only needed to detect DirectDraw.
  ddraw::IDirectDraw* directDraw = nullptr;
  const int state = engine::OpenDirectDraw(&directDraw, log);
  report::AppendLogString(log, engine::DirectDrawStateMessage(state), 2);
  const bool held = RunInstallationCheck(log, state);
  if (directDraw != nullptr) directDraw->Release();
  return held && state != engine::kDirectDrawNotFound;
}

}  // namespace install
