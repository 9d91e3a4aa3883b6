/*
 * Tests how the configuration file is found and made writable. FindConfigFile prefers the INIFILE
 * setting and otherwise takes the program's own path with an .ini name. IsProfileWritable checks a
 * path without creating or changing anything. EnsureWritableConfigFile keeps a writable file; an
 * unwritable one is copied into the Windows directory with CopyFileBlocks, and the copy is stored
 * in INIFILE so the next FindConfigFile picks it up. Every test begins with a fresh registry
 * database, so INIFILE starts out unset.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/startup_config.h"
#include "common/config_file.h"
#include "common/settings.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class StartupConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    // A new database per test, so IniFileSetting reads "" until a test stores something.
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
  }
  std::string IniFileSetting() {
    std::string value;
    common::GetSettingString("", "INIFILE", &value, 255, "");
    return value;
  }
  testsupport::TempMachineRoot root_;
  testsupport::TempDir dir_;
};

TEST_F(StartupConfigTest, TheStoredPathWins) {
  common::SetSettingString("", "INIFILE", dir_.Join("MY.INI"));
  app::FindConfigFile();
  EXPECT_EQ(common::ConfigFilePath(), dir_.Join("MY.INI"));
}

TEST_F(StartupConfigTest, WithoutAStoredPathTheFileBesideTheProgramIsUsed) {
  app::FindConfigFile();
  std::string expected = platform::ProgramFile();
  // The extension is dropped only if the last dot comes after the last slash: "dir/prog.exe" gives
  // "dir/prog", while "my.dir/prog" stays whole.
  expected = expected.substr(
      0, expected.rfind('.') > expected.rfind('/') ? expected.rfind('.') : std::string::npos);
  EXPECT_EQ(common::ConfigFilePath().substr(0, expected.size()), expected);
  EXPECT_TRUE(common::ConfigFilePath().ends_with(".INI") ||
              common::ConfigFilePath().ends_with(".ini"));
}

// The probe at every start asks whether the file can be written without writing it: the
// delivered file keeps its bytes, its inode and its time stamp.
TEST_F(StartupConfigTest, TheWriteProbeLeavesNoTrace) {
  const std::string text = "; delivered\r\n[TESTMODES]\r\nNUMBERS=0\r\n";
  const std::string path = dir_.Join("VIDPROBE.INI");
  WriteFile(path, text);
  // A fixed old time stamp: any rewrite of the file would change it, and the inode check catches a
  // file replaced by a rename.
  struct timespec delivered[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), delivered, 0), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(app::IsProfileWritable(path), 1);
  EXPECT_EQ(ReadFile(path), text);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
  // A missing file in a writable directory can be written; it is made by the first real write.
  EXPECT_EQ(app::IsProfileWritable(dir_.Join("NEW.INI")), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("NEW.INI")));
  // A missing directory cannot be written, so the probe gives 0.
  EXPECT_EQ(app::IsProfileWritable(dir_.Join("missing/NEW.INI")), 0);
}

TEST_F(StartupConfigTest, AWritableFileIsKept) {
  const std::string original = dir_.Join("VIDPROBE.INI");
  WriteFile(original, "[MPEGDRIVER]\r\nMPEGDRIVER=X.DRV\r\n");
  common::SetConfigFilePath(original);
  app::EnsureWritableConfigFile();
  EXPECT_EQ(common::ConfigFilePath(), original);
  // A kept file stores nothing, so INIFILE stays empty.
  EXPECT_EQ(IniFileSetting(), "");
}

// A file on a read-only medium: /proc refuses every write, root's too, and its files read
// normally.
TEST_F(StartupConfigTest, AFileOnAReadOnlyMediumIsCopiedIntoTheWindowsDirectory) {
  const std::string original = "/proc/version";
  std::string content = ReadFile(original);
  ASSERT_FALSE(content.empty());
  common::SetConfigFilePath(original);
  app::EnsureWritableConfigFile();
  const std::string copy = root_.windows() + "/version";
  EXPECT_EQ(common::ConfigFilePath(), copy);
  EXPECT_EQ(ReadFile(copy), content);
  EXPECT_EQ(IniFileSetting(), copy);
  // The next start uses the copy directly.
  common::SetConfigFilePath("");
  app::FindConfigFile();
  EXPECT_EQ(common::ConfigFilePath(), copy);
}

TEST_F(StartupConfigTest, AnUncopyableFileIsKeptAsItIs) {
  const std::string missing = "/proc/no-such-dir/VIDPROBE.INI";
  common::SetConfigFilePath(missing);
  app::EnsureWritableConfigFile();
  EXPECT_EQ(common::ConfigFilePath(), missing);
  EXPECT_EQ(IniFileSetting(), "");
}

TEST_F(StartupConfigTest, CopyFileBlocksCopiesEveryByte) {
  std::string bytes;
  // Multiples of 7 cast to char cover every byte value, zero included. The destination is longer,
  // so the copy must also cut it down to 5000 bytes.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
  WriteFile(dir_.Join("src.bin"), bytes);
  WriteFile(dir_.Join("dst.bin"), std::string(9000, 'x'));
  EXPECT_EQ(app::CopyFileBlocks(dir_.Join("dst.bin"), dir_.Join("src.bin")), 1);
  EXPECT_EQ(ReadFile(dir_.Join("dst.bin")), bytes);
  EXPECT_EQ(app::CopyFileBlocks(dir_.Join("dst.bin"), dir_.Join("missing.bin")), 0);
  // A missing source fails before the destination is opened for writing, so its bytes stay as they
  // were.
  EXPECT_EQ(ReadFile(dir_.Join("dst.bin")), bytes);  // untouched
  EXPECT_EQ(app::CopyFileBlocks(dir_.Join("no/dst.bin"), dir_.Join("src.bin")), 0);
}

}  // namespace
