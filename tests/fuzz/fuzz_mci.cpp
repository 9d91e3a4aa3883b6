// Fuzz target for the MCI interpreter. Input: one byte giving the size of the answer buffer,
// then command strings, one a line (at most 32). They run on a machine root of their own whose
// SYSTEM.INI names the fixture driver as "fakewave" (when the build has it) and a missing
// decoder driver as "mpegvideo".
// Every result must be 0 or an MCI error number with a text, an answer must fit its buffer and
// be empty on failure, every notification must name a window and a known result, and closing
// everything must leave no device behind.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/mci.h"
#include "platform/module.h"

namespace mci = platform::mci;

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "MCI interpreter invariant broken: %s\n", what);
    std::abort();
  }
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The machine root, made on first use and removed at exit.
class FuzzMachine {
 public:
  FuzzMachine() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vidprobe-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "temporary directory");
    root_ = pattern;
    std::filesystem::create_directories(root_ / "WINDOWS/SYSTEM");
    std::string systemIni = "[mci]\nmpegvideo=VOVOZOZU.DRV\n";
#ifdef VIDPROBE_FIXTURE_MCI_DRIVER
    systemIni += "fakewave=" VIDPROBE_FIXTURE_MCI_DRIVER "\n";
    // Kept loaded for good: libFuzzer's coverage counters of an instrumented module must not be
    // unmapped while it runs, as they would be when the last device closes.
    fixture_ = platform::module::Load(VIDPROBE_FIXTURE_MCI_DRIVER, nullptr);
    Check(fixture_ != nullptr, "the fixture driver loads");
#endif
    WriteText(root_ / "WINDOWS/SYSTEM.INI", systemIni);
    WriteText(root_ / "WINDOWS/WIN.INI", "[mci extensions]\nwav=fakewave\nmpg=mpegvideo\n");
    WriteText(root_ / "clip.wav", "RIFF");
    setenv("VIDPROBE_ROOT", root_.c_str(), 1);
    mci::SetNotifyHandler([](uintptr_t window, uint32_t flag, uint32_t) {
      Check(window != 0, "a notification without a window");
      Check(flag == mci::MCI_NOTIFY_SUCCESSFUL || flag == mci::MCI_NOTIFY_SUPERSEDED ||
                flag == mci::MCI_NOTIFY_ABORTED || flag == mci::MCI_NOTIFY_FAILURE,
            "a notification with an unknown result");
    });
  }
  ~FuzzMachine() {
    mci::CloseAll();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::filesystem::path root_;
  platform::module::ModuleHandle fixture_ = nullptr;
};

bool IsErrorNumber(uint32_t error) {
  if (error == 0) return true;
  const uint32_t number = error & 0xFFFF;
  if (error >> 16 != 0) return number >= mci::MCIERR_CUSTOM_DRIVER_BASE;
  return number >= mci::MCIERR_BASE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMachine machine;
  if (size == 0) return 0;
  const size_t returnSize = data[0];
  std::string_view commands(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int line = 0; line < 32 && !commands.empty(); ++line) {
    size_t end = commands.find('\n');
    std::string_view command = commands.substr(0, end);
    commands = end == std::string_view::npos ? std::string_view() : commands.substr(end + 1);

    const uintptr_t window = line % 2 == 0 ? 0 : 0x100 + line;
    std::string answer = "(unset)";
    const uint32_t error = mci::SendString(command, &answer, returnSize, window);
    Check(IsErrorNumber(error), "a result that is no MCI error number");
    Check(returnSize == 0 ? answer.empty() : answer.size() < returnSize, "the answer fits");
    Check(error == 0 || answer.empty(), "a failure answers nothing");
    if (error != 0) {
      std::string text;
      mci::GetErrorString(error, &text, 150);
      Check(!text.empty() && text.size() < 150, "every error has a text that fits");
    }
  }
  mci::CloseAll();
  Check(mci::SendString("close all", nullptr, 0, 0) == 0, "close all after CloseAll");
#ifdef VIDPROBE_FIXTURE_MCI_DRIVER
  std::string id;
  Check(mci::SendString("open fakewave alias fuzz-check", &id, 16, 0) == 0 && id == "1",
        "every device was closed");
  Check(mci::SendString("close fuzz-check", nullptr, 0, 0) == 0, "closing the check device");
#endif
  return 0;
}
