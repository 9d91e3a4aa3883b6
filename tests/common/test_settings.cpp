/*
 * Tests the settings layer: key paths built under a root made from the three parts given to
 * InitSettingsKey, typed integer, string and binary values stored by section and name, and the
 * lower-level key helpers that take an open key or null. Each fixture test sets the root, then
 * creates a registry database inside a temporary machine root. The tests check that reads never
 * create keys, that a value of another type counts as missing, that strings and blocks must fit
 * the caller's buffer, and that a key opened for reading refuses writes. A last test repeats a
 * round trip on a root whose path is not ASCII.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/settings.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

namespace reg = platform::registry;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(reg::CreateDatabase(), reg::kErrorSuccess);
  }
  bool KeyExists(const std::string& path) {
    reg::KeyPtr key;
    return reg::OpenKey(path, reg::Access::Read, &key) == reg::kErrorSuccess;
  }
  testsupport::TempMachineRoot root_;
};

TEST_F(SettingsTest, KeyPaths) {
  EXPECT_EQ(common::SettingsKeyPath(""), "SOFTWARE\\TAVO\\Vidprobe\\2");
  EXPECT_EQ(common::SettingsKeyPath("VIDPROBE"), "SOFTWARE\\TAVO\\Vidprobe\\2\\VIDPROBE");
  EXPECT_EQ(common::SettingsKeyPath("\\OPTIONS"), "SOFTWARE\\TAVO\\Vidprobe\\2\\OPTIONS");
  // Leading, repeated and trailing backslashes collapse, so "A\\\\B\\" joins as A\B.
  EXPECT_EQ(common::SettingsKeyPath("A\\\\\\B\\"), "SOFTWARE\\TAVO\\Vidprobe\\2\\A\\B");
  // The path is held in 151 characters.
  EXPECT_EQ(common::SettingsKeyPath(std::string(300, 'S')).size(), 151u);
}

TEST_F(SettingsTest, ValuesRoundTripWithTheirTypes) {
  // The setters return 1 on success.
  EXPECT_EQ(common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", -3), 1);
  EXPECT_EQ(common::SetSettingString("OPTIONS", "TESTFILEPATH", "/pictures"), 1);
  const uint8_t rect[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  // An empty section stores the value directly under the root key.
  EXPECT_EQ(common::SetSettingBinary("", "WINDOW", rect, sizeof(rect)), 1);

  // Sections and value names are matched without regard to case.
  EXPECT_EQ(common::GetSettingInt("benchmark", "nmbtestdraws", 100), -3);
  std::string text;
  // 150 is the buffer size in characters, terminating zero included.
  common::GetSettingString("OPTIONS", "TESTFILEPATH", &text, 150, "x");
  EXPECT_EQ(text, "/pictures");
  uint8_t read[16] = {};
  size_t size = sizeof(read);
  EXPECT_EQ(common::GetSettingBinary("", "WINDOW", read, &size), 1);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(0, memcmp(read, rect, 16));

  // A value of another type counts as missing.
  EXPECT_EQ(common::GetSettingInt("OPTIONS", "TESTFILEPATH", 77), 77);
  common::GetSettingString("BENCHMARK", "NMBTESTDRAWS", &text, 150, "default");
  EXPECT_EQ(text, "default");
  // A null default gives an empty string.
  common::GetSettingString("BENCHMARK", "NMBTESTDRAWS", &text, 150, nullptr);
  EXPECT_EQ(text, "");
  size = sizeof(read);
  EXPECT_EQ(common::GetSettingBinary("OPTIONS", "TESTFILEPATH", read, &size), 0);
}

TEST_F(SettingsTest, ReadsNeverCreateKeys) {
  EXPECT_EQ(common::GetSettingInt("DDRAWTEST", "WINDOW", 5), 5);
  std::string text = "old";
  common::GetSettingString("VIDPROBE", "MPEGFILE", &text, 150, "");
  EXPECT_EQ(text, "");
  EXPECT_FALSE(KeyExists("SOFTWARE\\TAVO\\Vidprobe\\2\\DDRAWTEST"));
  EXPECT_FALSE(KeyExists("SOFTWARE\\TAVO\\Vidprobe\\2\\VIDPROBE"));
  EXPECT_EQ(common::OpenSettingsKey("DDRAWTEST", false), nullptr);
  EXPECT_NE(common::OpenSettingsKey("DDRAWTEST", true), nullptr);
  EXPECT_TRUE(KeyExists("SOFTWARE\\TAVO\\Vidprobe\\2\\DDRAWTEST"));
}

TEST_F(SettingsTest, StringsAndBlocksMustFitTheCallersBuffer) {
  // 149 characters plus the terminating zero fill the 150-character buffer exactly.
  common::SetSettingString("", "INIFILE", std::string(149, 'a'));
  std::string text;
  common::GetSettingString("", "INIFILE", &text, 150, "default");
  EXPECT_EQ(text, std::string(149, 'a'));
  // One character more does not fit with its terminating zero: the read fails and gives the
  // default, never a cut path.
  common::SetSettingString("", "INIFILE", std::string(150, 'a'));
  common::GetSettingString("", "INIFILE", &text, 150, "default");
  EXPECT_EQ(text, "default");
  // The default itself is cut to the buffer: four characters hold "def" and its zero.
  common::GetSettingString("", "INIFILE", &text, 4, "default");
  EXPECT_EQ(text, "def");

  const uint8_t block[20] = {};
  common::SetSettingBinary("", "WINDOW", block, sizeof(block));
  uint8_t read[16];
  size_t size = sizeof(read);
  // Twenty stored bytes do not fit a 16-byte buffer, so the read fails.
  EXPECT_EQ(common::GetSettingBinary("", "WINDOW", read, &size), 0);
  common::SetSettingBinary("", "WINDOW", block, 8);
  size = sizeof(read);
  EXPECT_EQ(common::GetSettingBinary("", "WINDOW", read, &size), 1);
  // On success the size is updated to the number of bytes stored.
  EXPECT_EQ(size, 8u);
}

TEST_F(SettingsTest, AbsentKeysGiveDefaultsAndFailedWrites) {
  // A null key gives the default on reads, and every write through it returns 0.
  EXPECT_EQ(common::ReadKeyDword(nullptr, "x", 9), 9);
  EXPECT_EQ(common::WriteKeyDword(nullptr, "x", 1), 0);
  EXPECT_EQ(common::WriteKeyString(nullptr, "x", "t"), 0);
  EXPECT_EQ(common::WriteKeyBinary(nullptr, "x", "t", 1), 0);
  std::string text;
  common::ReadKeyString(nullptr, "x", &text, 10, "dflt");
  EXPECT_EQ(text, "dflt");
  common::GetSettingString("", "INIFILE", nullptr, 10, "dflt");  // no buffer: nothing happens
  // A key opened for reading cannot be written through.
  common::SetSettingInt("OPTIONS", "A", 1);
  common::KeyPtr key = common::OpenSettingsKey("OPTIONS", false);
  ASSERT_NE(key, nullptr);
  // The failed write leaves the stored 1 in place.
  EXPECT_EQ(common::WriteKeyDword(key.get(), "A", 2), 0);
  EXPECT_EQ(common::ReadKeyDword(key.get(), "A", 0), 1);
}

TEST_F(SettingsTest, MachineKeysOutsideTheSettingsKey) {
  // OpenMachineKey takes a full path that is not under the settings root.
  const char* path = "System\\CurrentControlSet\\Services\\Class\\Media\\DDrawSurface";
  EXPECT_EQ(common::OpenMachineKey(path, false), nullptr);
  common::KeyPtr key = common::OpenMachineKey(path, true);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(common::WriteKeyDword(key.get(), "Testmode", 1), 1);
  // A fresh read-only handle finds the value even though the name's case differs.
  EXPECT_EQ(common::ReadKeyDword(common::OpenMachineKey(path, false).get(), "TESTMODE", 0), 1);
}

}  // namespace

namespace {

// A machine root whose path holds letters beyond ASCII (a user's home such as /home/jürgen).
TEST(SettingsOnANonAsciiRoot, RegistryAndProfilesWork) {
  testsupport::TempMachineRoot outer;
  const std::string osRoot = outer.path() + "/J\xC3\xBCrgen";
  std::filesystem::create_directories(osRoot + "/WINDOWS/SYSTEM");
  // The environment variable moves the machine root and is set before the database is created, so
  // the database file lands under the new path.
  setenv("VIDPROBE_ROOT", osRoot.c_str(), 1);
  common::InitSettingsKey("TAVO", "Vidprobe", "2");
  ASSERT_EQ(reg::CreateDatabase(), reg::kErrorSuccess);
  EXPECT_TRUE(std::filesystem::exists(osRoot + "/WINDOWS/SYSTEM.DAT"));
  EXPECT_EQ(common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 7), 1);
  EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", 0), 7);
  // With no fixture here, the test closes the database itself.
  reg::CloseDatabase();
}

}  // namespace
