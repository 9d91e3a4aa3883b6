// A temporary machine with the shipped display adapter profiles and DDRAW.DLL in its system
// directory. The profile variable VIDPROBE_ADAPTER is cleared for the test and put back after.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace testsupport {

class AdapterMachine {
 public:
  AdapterMachine(const std::string& profiles, const std::string& ddrawModule) {
    if (const char* value = getenv(kVariable)) saved_ = value;
    unsetenv(kVariable);
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(profiles)) {
      if (entry.path().extension() == ".INI")
        fs::copy_file(entry.path(), root_.system() + "/" + entry.path().filename().string(),
                      fs::copy_options::overwrite_existing);
    }
    fs::copy_file(ddrawModule, root_.system() + "/DDRAW.DLL", fs::copy_options::overwrite_existing);
  }
  ~AdapterMachine() {
    if (saved_) {
      setenv(kVariable, saved_->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  AdapterMachine(const AdapterMachine&) = delete;
  AdapterMachine& operator=(const AdapterMachine&) = delete;

  const TempMachineRoot& root() const { return root_; }
  std::string system() const { return root_.system(); }

  // Writes a profile of its own: a shipped one with one setting changed (the text from is
  // replaced by to; it must be there).
  void WriteVariant(const std::string& name, const std::string& shipped, const std::string& from,
                    const std::string& to) {
    std::string text = ReadFile(root_.system() + "/" + shipped);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << shipped;
    text.replace(at, from.size(), to);
    WriteFile(root_.system() + "/" + name, text);
  }

  // Names the profile in use in SYSTEM.INI (the decoder's MCI device stays installed).
  void Select(const std::string& profile) {
    WriteFile(root_.windows() + "/SYSTEM.INI",
              "[display]\r\nprofile=" + profile + "\r\n[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n");
  }

 private:
  static constexpr char kVariable[] = "VIDPROBE_ADAPTER";
  TempMachineRoot root_;
  std::optional<std::string> saved_;
};

}  // namespace testsupport
