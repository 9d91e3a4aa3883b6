#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/startup.h"
#include "app/switches.h"
#include "common/config_file.h"
#include "common/decoder_key.h"
#include "common/settings.h"
#include "platform/mci.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Switches() = {};
    std::string error;
    ASSERT_TRUE(app::PrepareMachine(&error)) << error;
    // The configuration file of the run: stored, so that nothing is written beside the test.
    config_ = dir_.Join("VIDPROBE.INI");
    WriteFile(config_, "; delivered\r\n[TESTMODES]\r\nNUMBERS=0\r\n");
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    common::SetSettingString("", "INIFILE", config_);
  }
  void TearDown() override {
    platform::mci::CloseAll();
    app::Switches() = {};
  }
  int32_t Testmode() {
    common::KeyPtr key = common::OpenMachineKey(common::kDecoderKeyPath, false);
    return common::ReadKeyDword(key.get(), common::decoder::kTestmode, -1);
  }
  std::string PublishedConfig() {
    common::KeyPtr key = common::OpenMachineKey(common::kDecoderKeyPath, false);
    std::string value;
    common::ReadKeyString(key.get(), common::decoder::kConfigFile, &value, 256, "<none>");
    return value;
  }
  // Installs the MCI test driver as the decoder's mpegvideo device.
  void InstallDecoderDevice() {
    std::filesystem::copy_file(VIDPROBE_FIXTURE_MCI_DRIVER, root_.system() + "/VOVOZOZU.DRV");
    WriteFile(root_.windows() + "/SYSTEM.INI", "[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n");
  }

  testsupport::TempMachineRoot root_;
  testsupport::TempDir dir_;
  std::string config_;
};

TEST_F(StartUpTest, SettlesAndPublishesTheConfigurationFile) {
  app::StartUp("/d   -ADV  other");
  EXPECT_EQ(app::Switches().debug, 1);
  EXPECT_EQ(app::Switches().advice, 1);
  EXPECT_EQ(app::Switches().noVideoMemory, 0);
  EXPECT_EQ(common::ConfigFilePath(), config_);
  EXPECT_EQ(PublishedConfig(), config_);
  // The write probe leaves the file as it was.
  EXPECT_EQ(ReadFile(config_), "; delivered\r\n[TESTMODES]\r\nNUMBERS=0\r\n");
  // Without the decoder's driver the MCI probe fails, and the test mode is off again.
  EXPECT_EQ(Testmode(), 0);
}

TEST_F(StartUpTest, ProbesTheDecodersDeviceAndClosesIt) {
  InstallDecoderDevice();
  // Held open here, so that its journal outlives the probe's unloading of the driver.
  void* driver = dlopen((root_.system() + "/VOVOZOZU.DRV").c_str(), RTLD_NOW);
  ASSERT_NE(driver, nullptr) << dlerror();
  app::StartUp("");
  EXPECT_EQ(Testmode(), 0);
  auto journal = reinterpret_cast<const char* (*)()>(dlsym(driver, "VidprobeFixtureMciJournal"));
  ASSERT_NE(journal, nullptr);
  std::string log = journal();
  size_t open = log.find("open");
  size_t close = log.find("close");
  EXPECT_NE(open, std::string::npos) << log;
  EXPECT_NE(close, std::string::npos) << log;
  EXPECT_LT(open, close) << log;
  EXPECT_EQ(platform::mci::GetDeviceId("mympeg"), 0u);  // nothing left open
  dlclose(driver);
}

TEST_F(StartUpTest, AnUnwritableFileIsCopiedAndRemembered) {
  // A file on a read-only medium: /proc refuses every write, root's included.
  common::SetSettingString("", "INIFILE", "/proc/version");
  app::StartUp("");
  const std::string copy = root_.windows() + "/version";
  EXPECT_EQ(common::ConfigFilePath(), copy);
  EXPECT_EQ(PublishedConfig(), copy);
  std::string stored;
  common::GetSettingString("", "INIFILE", &stored, 255, "");
  EXPECT_EQ(stored, copy);
}

// A registry the program cannot use stops the start with the reason, not only the file's name.
TEST(PrepareMachine, SaysWhyTheRegistryCannotBeOpened) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& file) { std::filesystem::create_directory(file); },
       "it is a directory"},
      {"not an SQLite file",
       [](const std::string& file) { WriteFile(file, std::string(4096, 'x')); }, "not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempMachineRoot root;
    c.make(root.windows() + "/SYSTEM.DAT");
    std::string error;
    EXPECT_FALSE(app::PrepareMachine(&error));
    const std::string expected = "cannot open the registry " + platform::RegistryFile() + ": ";
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    platform::registry::CloseDatabase();
  }
}

}  // namespace
