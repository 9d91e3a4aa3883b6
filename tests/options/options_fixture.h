// What the Options dialog's tests share: a small configuration file, a temporary machine root
// with its registry, and readers that show a section or the whole registry as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/config_file.h"
#include "common/settings.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "support/temp_dir.h"

namespace optionstest {

// Resolutions out of order, an upper-case X, a duplicate and a gap in the numbering; surface
// keys without description or without data file, and descriptions of 59 and of 60 characters.
inline constexpr char kConfig[] =
    "[TESTFILENAMES]\r\n"
    "OVL_YUY2=YUY2.RAW\r\n"
    "OFF_5R6G5B=RGB565.RAW\r\n"
    "PRI_PAL8=PAL8.RAW\r\n"
    "OVL_UYVY=UYVY.RAW\r\n"
    "FIT59=FIT.RAW\r\n"
    "LONG60=LONG.RAW\r\n"
    "\r\n"
    "[TESTFILEDESCRIPTIONS]\r\n"
    "OVL_YUY2=Overlay, YUV 4:2:2 (YUY2)\r\n"
    "OFF_5R6G5B=Off-screen, RGB 5-6-5\r\n"
    "PRI_PAL8=Primary, palette 8 bit\r\n"
    "OVL_UYVY=Overlay, YUV 4:2:2 (UYVY)\r\n"
    "NOFILE=No data file for this surface\r\n"
    "FIT59=Fifty-nine characters: a description that fits a move. ....\r\n"
    "LONG60=Generic surface with a description longer than a move holds!\r\n"
    "\r\n"
    "[TESTFILES]\r\n"
    "PRI_PAL8=PAL8.RAW\r\n"
    "NODESC=NODESC.RAW\r\n"
    "OVL_YUY2=YUY2.RAW\r\n"
    "\r\n"
    "[NOTESTFILES]\r\n"
    "OFF_5R6G5B=RGB565.RAW\r\n"
    "NOFILE=NOFILE.RAW\r\n"
    "OVL_UYVY=UYVY.RAW\r\n"
    "FIT59=FIT.RAW\r\n"
    "LONG60=LONG.RAW\r\n"
    "\r\n"
    "[TESTMODES]\r\n"
    "NUMBERS=4\r\n"
    "MODE_1=1024 x 768\r\n"
    "MODE_2=640 x 480\r\n"
    "MODE_3=640X480\r\n"
    "MODE_4=640 x 480\r\n"
    "\r\n"
    "[NOTESTMODES]\r\n"
    "NUMBERS=3\r\n"
    "MODE_1=800 x 600\r\n"
    "MODE_3=16 x 16\r\n";

inline constexpr char kFit59[] = "Fifty-nine characters: a description that fits a move. ....";
inline constexpr char kLong60[] = "Generic surface with a description longer than a move holds!";

// A section as "KEY=VALUE" lines in file order.
inline std::string Section(std::string_view section) {
  std::string text;
  for (const std::string& key :
       platform::profile::KeyNames(common::ConfigFilePath(), section, 4096))
    text += key + "=" +
            platform::profile::GetString(common::ConfigFilePath(), section, key, "", 4096) + "\n";
  return text;
}

// Every key and value of the registry below path, byte for byte.
inline std::string RegistryDump(const std::string& path = "") {
  namespace reg = platform::registry;
  reg::KeyPtr key;
  if (reg::OpenKey(path, reg::Access::Read, &key) != reg::kErrorSuccess) return "";
  std::string text = "[" + path + "]\n";
  std::vector<reg::Value> values;
  reg::EnumValues(key.get(), &values);
  for (const reg::Value& value : values) {
    text += value.name + " " + std::to_string(value.type) + ":";
    for (uint8_t byte : value.data) text += " " + std::to_string(byte);
    text += "\n";
  }
  std::vector<std::string> names;
  reg::EnumSubKeys(key.get(), &names);
  for (const std::string& name : names)
    text += RegistryDump(path.empty() ? name : path + "\\" + name);
  return text;
}

// A machine root with the registry and the configuration file above in its Windows directory.
class OptionsMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::resources::OverrideLanguage(platform::resources::Language::English);
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    config_ = root_.windows() + "/VIDPROBE.INI";
    testsupport::WriteFile(config_, kConfig);
    common::SetConfigFilePath(config_);
  }
  void TearDown() override {
    platform::registry::CloseDatabase();
    platform::resources::OverrideLanguage(std::nullopt);
  }

  testsupport::TempMachineRoot root_;
  std::string config_;
};

}  // namespace optionstest
