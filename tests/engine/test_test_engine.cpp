/*
 * Tests the test engine against adapter profiles on a temporary machine root. It checks which
 * DirectDraw state each installed driver gives, that the engine caches the primary format, the
 * message number for each state, and the list the delivered catalogue yields on every profile. It
 * also checks when the board's device opens and the raw colour value read on the primary surface.
 * Each test installs DDRAW.DLL, TM_VXD.VXD and a profile, then initializes the engine.
 * ExitTestEngine must end it; TearDown also calls it, so a failed assertion does not leave the
 * engine running.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/config_file.h"
#include "engine/surface_catalogue.h"
#include "engine/surface_color.h"
#include "engine/test_engine.h"
#include "support/adapter_machine.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A machine root with the shipped display profiles, TM_VXD.VXD and, unless told otherwise,
// DDRAW.DLL.
class TestEngineTest : public ::testing::Test {
 protected:
  // DDRAW.DLL is copied and then removed when withDirectDraw is false, so no copy from an earlier
  // case remains.
  void Install(const char* profile, bool withDirectDraw = true) {
    fs::copy_file(VIDPROBE_DDRAW_MODULE, root_.system() + "/DDRAW.DLL",
                  fs::copy_options::overwrite_existing);
    if (!withDirectDraw) fs::remove(root_.system() + "/DDRAW.DLL");
    fs::copy_file(VIDPROBE_VXD_MODULE, root_.system() + "/TM_VXD.VXD",
                  fs::copy_options::overwrite_existing);
    machine_.Select(profile);
  }
  void TearDown() override { engine::ExitTestEngine(); }

  // Initializes the engine, opens DirectDraw and checks that an object comes back exactly when the
  // state is not kDirectDrawNotFound. The object is released, and the engine is left running for
  // the caller to end.
  int State() {
    EXPECT_EQ(engine::InitTestEngine(0), 0);
    ddraw::IDirectDraw* object = nullptr;
    int state = engine::OpenDirectDraw(&object);
    EXPECT_EQ(object != nullptr, state != engine::kDirectDrawNotFound);
    if (object != nullptr) object->Release();
    return state;
  }

  // root_ is bound to machine_'s root, so machine_ must be declared and built first.
  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  const testsupport::TempMachineRoot& root_ = machine_.root();
};

TEST_F(TestEngineTest, TheStateFollowsTheInstalledDriver) {
  struct Case {
    const char* profile;
    bool directDraw;
    int state;
  };
  const Case cases[] = {
      {"TAVO.INI", true, engine::kBoardDriverFound},
      {"GENERIC.INI", true, engine::kDirectDrawFound},
      {"PAL8.INI", true, engine::kDirectDrawFound},
      {"TAVO.INI", false, engine::kDirectDrawNotFound},
  };
  for (const Case& c : cases) {
    Install(c.profile, c.directDraw);
    EXPECT_EQ(State(), c.state) << c.profile << " " << c.directDraw;
    // Ended on every case, so the next Install and initialization start fresh.
    engine::ExitTestEngine();
  }
}

TEST_F(TestEngineTest, TheEngineCachesThePrimaryFormatAndTheScreen) {
  Install("PAL8.INI");
  ASSERT_EQ(engine::InitTestEngine(0), 0);
  EXPECT_TRUE(engine::TestEngineRunning());
  ddraw::DDPIXELFORMAT format;
  // InitTestEngine has already read the primary format into the cache, so no adapter is passed.
  ASSERT_TRUE(engine::GetPrimaryPixelFormat(nullptr, &format));  // from the cache
  EXPECT_EQ(format.dwFlags & ddraw::DDPF_PALETTEINDEXED8, ddraw::DDPF_PALETTEINDEXED8);
  engine::ExitTestEngine();
  EXPECT_FALSE(engine::TestEngineRunning());
  ddraw::IDirectDraw* object = nullptr;
  // After exit the engine holds no DirectDraw object, so opening reports not found and leaves the
  // pointer null.
  EXPECT_EQ(engine::OpenDirectDraw(&object), engine::kDirectDrawNotFound);
  EXPECT_EQ(object, nullptr);
}

TEST_F(TestEngineTest, StateMessages) {
  // Each state maps to its own message number.
  EXPECT_EQ(engine::DirectDrawStateMessage(engine::kDirectDrawNotFound), 170);
  EXPECT_EQ(engine::DirectDrawStateMessage(engine::kDirectDrawFound), 168);
  EXPECT_EQ(engine::DirectDrawStateMessage(engine::kBoardDriverFound), 169);
}

}  // namespace

namespace {

// The delivered configuration file's catalogue against every shipped profile: the list holds
// exactly the types the adapter can create, in the catalogue's order.
TEST_F(TestEngineTest, TheDeliveredCatalogueOnEveryShippedProfile) {
  struct Case {
    const char* profile;
    std::vector<std::string> types;
  };
  const std::vector<std::string> allRgb = {"OFF_5R6G5B", "OFF_1X5R5G5B", "OFF_8R8G8B",
                                           "OFF_8X8R8G8B"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b,
                 std::vector<std::string> c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };
  // The profiles differ only in what their adapters create; each list keeps the catalogue's order.
  const Case cases[] = {
      {"TAVO.INI", join({"OVL_YUY2", "OVL_UYVY", "OFF_YUY2", "OFF_UYVY"}, allRgb, {"PRI_5R6G5B"})},
      {"GENERIC.INI", join({"OVL_YUY2", "OFF_YUY2", "OFF_UYVY"}, allRgb, {"PRI_8X8R8G8B"})},
      {"NOOVERLAY.INI", join({"OFF_YUY2", "OFF_UYVY"}, allRgb, {"PRI_5R6G5B"})},
      {"SMALLVRAM.INI",
       {"OVL_YUY2", "OVL_UYVY", "OFF_YUY2", "OFF_UYVY", "OFF_5R6G5B", "OFF_1X5R5G5B", "OFF_8R8G8B",
        "PRI_5R6G5B"}},
      {"PAL8.INI", {"OVL_YUY2", "OFF_PAL8", "PRI_PAL8"}},
      {"PAL4.INI", {"OFF_PAL4", "PRI_PAL4"}},
  };
  // Reads the delivered configuration file; the path is reset to empty afterwards so later tests
  // do not read it.
  common::SetConfigFilePath(std::string(VIDPROBE_SOURCE_DIR) + "/data/VIDPROBE.INI");
  for (const Case& c : cases) {
    Install(c.profile);
    ASSERT_EQ(engine::InitTestEngine(0), 0);
    ddraw::IDirectDraw* object = nullptr;
    ASSERT_NE(engine::OpenDirectDraw(&object), engine::kDirectDrawNotFound) << c.profile;
    engine::SurfaceList list;
    EXPECT_EQ(engine::BuildSurfaceList(object, list, "TESTFILENAMES", nullptr), 0);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(engine::SurfaceTypeName(list.At(i)));
    EXPECT_EQ(names, c.types) << c.profile;
    object->Release();
    engine::ExitTestEngine();
  }
  common::SetConfigFilePath("");
}

}  // namespace

namespace {

// The board's virtual device driver opens only while the board maker's display driver runs.
TEST_F(TestEngineTest, TheBoardsDeviceOpensOnlyWithItsDisplayDriver) {
  struct Case {
    const char* profile;
    bool withModule;
    bool opens;
  };
  const Case cases[] = {
      {"TAVO.INI", true, true},
      {"GENERIC.INI", true, false},
      {"TAVO.INI", false, false},
  };
  for (const Case& c : cases) {
    Install(c.profile);
    // Removing the module after Install keeps the board's display driver but leaves no device to
    // open.
    if (!c.withModule) fs::remove(root_.system() + "/TM_VXD.VXD");
    ASSERT_EQ(engine::InitTestEngine(0), 0);
    EXPECT_EQ(engine::VxdHandle() != nullptr, c.opens) << c.profile << " " << c.withModule;
    engine::ExitTestEngine();
    // Exiting the engine closes the device handle.
    EXPECT_EQ(engine::VxdHandle(), nullptr);
  }
  uint32_t error = 0;
  EXPECT_EQ(platform::OpenDevice("tm_vxd.vxd", &error), nullptr);  // not a device name
  // A device path that climbs out with .. is refused as well.
  EXPECT_EQ(platform::OpenDevice("\\\\.\\..\\x", &error), nullptr);
}

}  // namespace

namespace {

// The raw value of the test window's background colour on the screen, as the overlay colour key
// takes it, and the screen's pixel put back afterwards.
TEST_F(TestEngineTest, SurfaceColorValueOnThePrimary) {
  struct Case {
    const char* profile;
    uint32_t teal;
  };
  // The expected value is teal packed into the display's format. For 5-6-5, green 128 becomes 32
  // in bits 5-10 and blue 128 becomes 16 in bits 0-4, giving 0x0410.
  const Case cases[] = {
      {"TAVO.INI", (128u >> 2) << 5 | (128u >> 3)},  // 5-6-5
      {"GENERIC.INI", 0x008080u},                    // x-8-8-8
  };
  for (const Case& c : cases) {
    Install(c.profile);
    ASSERT_EQ(engine::InitTestEngine(0), 0);
    ddraw::IDirectDraw* object = nullptr;
    ASSERT_NE(engine::OpenDirectDraw(&object), engine::kDirectDrawNotFound);
    ddraw::DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    desc.dwFlags = ddraw::DDSD_CAPS;
    desc.ddsCaps.dwCaps = ddraw::DDSCAPS_PRIMARYSURFACE | ddraw::DDSCAPS_VIDEOMEMORY;
    ddraw::IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(object->CreateSurface(&desc, &primary, nullptr), ddraw::DD_OK);
    // Reading with kNoColour before and after the teal value shows that the screen's pixel is the
    // same once the colour has been taken.
    const uint32_t before = engine::SurfaceColorValue(primary, engine::kNoColour);
    EXPECT_EQ(engine::SurfaceColorValue(primary, engine::Rgb(0, 128, 128)), c.teal) << c.profile;
    EXPECT_EQ(engine::SurfaceColorValue(primary, engine::kNoColour), before) << c.profile;
    // Without a surface the result is 0xFFFFFFFF.
    EXPECT_EQ(engine::SurfaceColorValue(nullptr, engine::Rgb(0, 0, 0)), 0xFFFFFFFFu);
    primary->Release();
    object->Release();
    engine::ExitTestEngine();
  }
}

}  // namespace
