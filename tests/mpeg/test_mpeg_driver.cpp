// The MPEG decoder's driver library from the program's side: which library is loaded, what is
// reported when it or one of its exports is missing, the calls of InstallCallback, the messages
// the driver reports through the callback, and the error level in the settings key. The driver
// is the fixture tests/fixtures/mpeg/fixture_mpeg_driver.c, which records its calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/settings.h"
#include "engine/test_engine.h"
#include "mpeg/mpeg_driver.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "support/log_box.h"
#include "support/temp_dir.h"

namespace {

namespace reg = platform::registry;
using platform::resources::Language;

const std::string kFixtureDir = VIDPROBE_FIXTURE_MPEG_DIR;
const std::string kWholeDriver = kFixtureDir + "/MPEGDRV.DRV";
const std::string kNoInstallCallback = kFixtureDir + "/NOINSTAL.DRV";
const std::string kNoExtendedStatus = kFixtureDir + "/NOSTATUS.DRV";
const std::string kTextFile = std::string(VIDPROBE_SOURCE_DIR) + "/tests/fixtures/mpeg/NOTADRV.DRV";

// True while the file is mapped into this process (a loaded module is).
bool IsMapped(const std::string& path) {
  const std::string real = std::filesystem::canonical(path).string();
  for (const std::string& line : testsupport::SplitLines(testsupport::ReadFile("/proc/self/maps")))
    if (line.size() >= real.size() &&
        line.compare(line.size() - real.size(), real.size(), real) == 0)
      return true;
  return false;
}

// The fixture driver held open by the test, so that its journal can be read and outlives the
// program's unloading; the program's load of the same file shares this copy.
class HeldDriver {
 public:
  explicit HeldDriver(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW)) {}
  ~HeldDriver() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool ok() const { return handle_ != nullptr; }
  std::string Journal() const {
    return reinterpret_cast<const char* (*)()>(dlsym(handle_, "VidprobeFixtureMpegJournal"))();
  }
  void ClearJournal() const {
    reinterpret_cast<void (*)()>(dlsym(handle_, "VidprobeFixtureMpegClearJournal"))();
  }
  // The driver reports a message through the callback it was given.
  uint32_t Report(uint32_t code, uint32_t level) const {
    using Fn = uint32_t (*)(uint32_t, uint32_t);
    return reinterpret_cast<Fn>(dlsym(handle_, "VidprobeFixtureMpegReport"))(code, level);
  }

 private:
  void* handle_;
};

std::string Hex(uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%" PRIxPTR, value);
  return text;
}

class MpegDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(reg::CreateDatabase(), reg::kErrorSuccess);
    config_ = dir_.Join("VIDPROBE.INI");
    common::SetConfigFilePath(config_);
    engine::SetEngineSwitches({});
    previous_ =
        platform::SetMessageBoxHandler([this](std::string_view text, std::string_view, unsigned) {
          boxes_.push_back(std::string(text));
          return platform::kIdOk;
        });
  }
  void TearDown() override {
    mpeg::UnloadMpegDriver();
    platform::SetMessageBoxHandler(previous_);
    engine::SetEngineSwitches({});
    platform::resources::OverrideLanguage(std::nullopt);
  }

  void UseDriver(const std::string& name) {
    testsupport::WriteFile(config_, "[MPEGDRIVER]\r\nMPEGDRIVER=" + name + "\r\n");
  }
  // The fixture driver as the machine's VOVOZOZU.DRV.
  std::string InstallDefaultDriver() {
    const std::string path = root_.system() + "/VOVOZOZU.DRV";
    std::filesystem::copy_file(kWholeDriver, path);
    return path;
  }
  int32_t StoredErrorLevel() { return common::GetSettingInt("VIDPROBE", "Errorlevel", -1); }

  testsupport::TempMachineRoot root_;
  testsupport::TempDir dir_;
  std::string config_;
  testsupport::LogBox log_;
  std::vector<std::string> boxes_;
  platform::MessageBoxHandler previous_;
};

// ---- Which library -----------------------------------------------------------------------------

TEST_F(MpegDriverTest, TheConfiguredLibraryIsLoadedAndVovozozuWithoutOne) {
  const std::string defaultDriver = InstallDefaultDriver();
  struct Case {
    const char* name;
    std::string config;
    std::string loaded;
  };
  const Case cases[] = {
      {"no configuration file", "", defaultDriver},
      {"no MPEGDRIVER entry", "[MPEGDRIVER]\r\nOTHER=X.DRV\r\n", defaultDriver},
      {"an empty MPEGDRIVER", "[MPEGDRIVER]\r\nMPEGDRIVER=\r\n", defaultDriver},
      {"a named library", "[MPEGDRIVER]\r\nMPEGDRIVER=" + kWholeDriver + "\r\n", kWholeDriver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(config_);
    if (!c.config.empty()) testsupport::WriteFile(config_, c.config);
    HeldDriver driver(c.loaded);
    ASSERT_TRUE(driver.ok());
    driver.ClearJournal();
    EXPECT_EQ(mpeg::LoadMpegDriver(&log_.box()), 1);
    EXPECT_EQ(driver.Journal().substr(0, 8), "install ") << driver.Journal();
    mpeg::UnloadMpegDriver();
  }
  EXPECT_EQ(log_.text(), "");
}

TEST_F(MpegDriverTest, ALibraryThatCannotBeLoadedIsNamedAndRefused) {
  struct Case {
    std::string name;
    bool debug;
    std::string box;  // the module loader's, in DEBUG mode only
  };
  const Case cases[] = {
      {"MISSING.DRV", false, ""},
      {kTextFile, false, ""},
      {"MISSING.DRV", true, "Error loading module MISSING.DRV.\n\nError code: 7E"},
      {kTextFile, true, "Error loading module " + kTextFile + ".\n\nError code: B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.debug ? " in DEBUG mode" : ""));
    UseDriver(c.name);
    engine::SetEngineSwitches({.debug = c.debug ? 1 : 0});
    log_.box().SetText("");
    boxes_.clear();
    EXPECT_EQ(mpeg::LoadMpegDriver(&log_.box()), 0);
    EXPECT_EQ(log_.text(), "Error loading the MPEG driver: " + c.name + "\r\n");
    EXPECT_EQ(boxes_, c.box.empty() ? std::vector<std::string>{} : std::vector{c.box});
    mpeg::UnloadMpegDriver();
  }
}

TEST_F(MpegDriverTest, AMissingExportIsReported) {
  struct Case {
    std::string library;
    const char* line;
    bool staysLoaded;
  };
  const Case cases[] = {
      // Without InstallCallback the library is of no use and goes again; the MPEG functions
      // stay offered.
      {kNoInstallCallback, "Function not found in MPEG driver: InstallCallback\r\n", false},
      {kNoExtendedStatus, "Function not found in MPEG driver: GetExtendedStatus\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    UseDriver(c.library);
    log_.box().SetText("");
    EXPECT_EQ(mpeg::LoadMpegDriver(&log_.box()), 1);
    EXPECT_EQ(log_.text(), c.line);
    EXPECT_EQ(IsMapped(c.library), c.staysLoaded);
    mpeg::UnloadMpegDriver();
    EXPECT_FALSE(IsMapped(c.library));
  }
}

// ---- InstallCallback
// -----------------------------------------------------------------------------

TEST_F(MpegDriverTest, TheCallbackIsInstalledAfterLoadingAndWithdrawnBeforeFreeing) {
  UseDriver(kWholeDriver);
  HeldDriver driver(kWholeDriver);
  ASSERT_TRUE(driver.ok());
  driver.ClearJournal();
  const std::string instance = Hex(platform::module::ProgramInstance());
  const std::string callback = Hex(reinterpret_cast<uintptr_t>(&mpeg::DriverMessageCallback));

  ASSERT_EQ(mpeg::LoadMpegDriver(&log_.box()), 1);
  const std::string installed = driver.Journal();
  const std::string prefix = "install " + instance + " " + callback + " ";
  ASSERT_EQ(installed.substr(0, prefix.size()), prefix) << installed;
  EXPECT_NE(installed.substr(prefix.size()), "0\n");  // a context
  // Through that context the driver's messages reach the result window.
  EXPECT_EQ(driver.Report(56, 3), 1u);
  EXPECT_EQ(log_.text(), "Cannot start VxD, Error level: 3\r\n");

  const std::string withdrawn = "install " + instance + " 0 0\n";
  mpeg::UnloadMpegDriver();
  // GetExtendedStatus is looked up, never called ("status" would stand in the journal).
  EXPECT_EQ(driver.Journal(), installed + withdrawn);
  EXPECT_EQ(driver.Report(56, 3), 0xFFFFFFFFu);  // no callback any more

  // Loading again while a driver is loaded withdraws the first installation.
  driver.ClearJournal();
  ASSERT_EQ(mpeg::LoadMpegDriver(&log_.box()), 1);
  ASSERT_EQ(mpeg::LoadMpegDriver(&log_.box()), 1);
  EXPECT_EQ(driver.Journal(), installed + withdrawn + installed);
}

// ---- Messages
// ------------------------------------------------------------------------------------

TEST_F(MpegDriverTest, MessagesAreFilteredByLevelAndShownWithTheirText) {
  UseDriver(kWholeDriver);
  HeldDriver driver(kWholeDriver);
  ASSERT_TRUE(driver.ok());
  struct Case {
    const char* name;
    int32_t errorLevel;  // stored in the settings key
    bool debug;
    uint32_t code, level;
    uint32_t result;
    std::string line;  // empty: nothing shown
  };
  const Case cases[] = {
      {"below the level", 2, false, 56, 1, 1, ""},
      {"at the level", 2, false, 56, 2, 1, "Cannot start VxD, Error level: 2\r\n"},
      {"above the level", 2, false, 56, 3, 1, "Cannot start VxD, Error level: 3\r\n"},
      {"below the level in DEBUG mode", 2, true, 56, 1, 1, "Cannot start VxD, Error level: 1\r\n"},
      {"level 0 of everything", 0, false, 67, 0, 1, "Loading driver, Error level: 0\r\n"},
      {"the level's low 16 bits", 2, false, 56, 0x10001, 1, ""},
      {"the error level's low 16 bits", 0x10003, false, 56, 2, 1, ""},
      {"the code's low 16 bits", 2, false, 0x10000 + 92, 2, 1,
       "Cannot open DirectDraw overlay surface, Error level: 2\r\n"},
      {"code 0", 0, false, 0, 5, 0, ""},
      {"code 1", 0, false, 1, 5, 0, ""},
      {"code 93", 0, false, 93, 5, 0, ""},
      {"code 199", 0, false, 199, 5, 0, ""},
      {"code 200 shows message 400", 0, false, 200, 2, 1, ", Error level: , Error level: 2\r\n"},
      {"code 900 shows message 1100", 0, false, 900, 2, 1,
       "This object is already initialized, Error level: 2\r\n"},
      {"an id beyond 65535", 0, false, 0xFFFF, 2, 0, ""},
      // A dropped message counts as handled even when it has no text.
      {"no text, dropped", 2, false, 150, 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::SetSettingInt("VIDPROBE", "Errorlevel", c.errorLevel);
    engine::SetEngineSwitches({.debug = c.debug ? 1 : 0});
    ASSERT_EQ(mpeg::LoadMpegDriver(&log_.box()), 1);
    log_.box().SetText("");
    const uint64_t updates = log_.box().updateRequests();
    EXPECT_EQ(driver.Report(c.code, c.level), c.result);
    EXPECT_EQ(log_.text(), c.line);
    // A shown line is painted at once.
    EXPECT_EQ(log_.box().updateRequests() > updates, !c.line.empty());
    mpeg::UnloadMpegDriver();
  }
}

TEST_F(MpegDriverTest, AMessageLineInEachLanguage) {
  UseDriver(kWholeDriver);
  HeldDriver driver(kWholeDriver);
  ASSERT_TRUE(driver.ok());
  common::SetSettingInt("VIDPROBE", "Errorlevel", 2);
  const struct {
    Language language;
    const char* line;
  } cases[] = {
      {Language::English, "Cannot start VxD, Error level: 3\r\n"},
      {Language::German, "VxD kann nicht gestartet werden, Fehlerstufe: 3\r\n"},
  };
  for (const auto& c : cases) {
    platform::resources::OverrideLanguage(c.language);
    ASSERT_EQ(mpeg::LoadMpegDriver(&log_.box()), 1);
    log_.box().SetText("");
    EXPECT_EQ(driver.Report(56, 3), 1u);
    EXPECT_EQ(log_.text(), c.line);
    mpeg::UnloadMpegDriver();
  }
}

TEST_F(MpegDriverTest, WithoutAResultWindowNothingCanBeShown) {
  common::SetSettingInt("VIDPROBE", "Errorlevel", 0);
  UseDriver("MISSING.DRV");
  mpeg::LoadMpegDriver(nullptr);  // the error level is read all the same
  mpeg::DriverCallbackContext noWindow;
  EXPECT_EQ(mpeg::DriverMessageCallback(56, 3, &noWindow), 0u);
  EXPECT_EQ(mpeg::DriverMessageCallback(56, 3, nullptr), 0u);
}

// ---- The error level
// -----------------------------------------------------------------------------

TEST_F(MpegDriverTest, TheErrorLevelIsWrittenBackAtEveryUnload) {
  struct Case {
    const char* name;
    std::string library;
    int32_t stored;  // -1: no value
    int32_t writtenBack;
  };
  const Case cases[] = {
      {"with a driver", kWholeDriver, 4, 4},
      {"without a driver", "MISSING.DRV", 5, 5},
      {"the default", "MISSING.DRV", -1, 2},
      {"its low 16 bits", kWholeDriver, 0x10003, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseDriver(c.library);
    common::SetSettingInt("VIDPROBE", "Errorlevel", c.stored);
    if (c.stored < 0) {
      common::KeyPtr key = common::OpenSettingsKey("VIDPROBE", true);
      ASSERT_EQ(reg::DeleteValue(key.get(), "Errorlevel"), reg::kErrorSuccess);
    }
    mpeg::LoadMpegDriver(&log_.box());
    // What counts is the level read at loading, not what the registry holds meanwhile.
    common::SetSettingInt("VIDPROBE", "Errorlevel", 99);
    mpeg::UnloadMpegDriver();
    EXPECT_EQ(StoredErrorLevel(), c.writtenBack);
  }
}

}  // namespace
