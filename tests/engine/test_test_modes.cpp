// The test modes as a run takes them: the configuration's entries that are positive sizes the
// screen can show, an overlay's stretch limits as the driver reports them, and the modes those
// limits refuse.
#include <gtest/gtest.h>

#include <string>

#include "common/config_file.h"
#include "engine/surface_types.h"
#include "engine/test_modes.h"
#include "platform/string_ids.h"
#include "support/temp_dir.h"
#include "support/unsupported_ddraw.h"

namespace {

using namespace ddraw;

// A test mode is a positive size the screen (1024 x 768 without a user interface) can show.
TEST(TestModes, ATestModeIsAPositiveSizeTheScreenCanShow) {
  testsupport::TempDir dir;
  common::SetConfigFilePath(dir.Join("VIDPROBE.INI"));
  testsupport::WriteFile(dir.Join("VIDPROBE.INI"),
                         "[TESTMODES]\r\nNUMBERS=8\r\nMODE_1=640 x 480\r\nMODE_2=0 x 480\r\n"
                         "MODE_3=-352 x 288\r\nMODE_4=1025 x 768\r\nMODE_5=1024 x 768\r\n"
                         "MODE_6=abc\r\nMODE_7=99999999999 x 2\r\n");
  struct Case {
    int n;
    bool valid;
    int width, height;
  };
  const Case cases[] = {{1, true, 640, 480},  {2, false, 0, 0}, {3, false, 0, 0}, {4, false, 0, 0},
                        {5, true, 1024, 768}, {6, false, 0, 0}, {7, false, 0, 0}, {8, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    int width = 0, height = 0;
    EXPECT_EQ(engine::ReadTestMode(c.n, &width, &height), c.valid);
    if (c.valid) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    }
  }
  common::SetConfigFilePath(std::string());
}

// A driver that answers GetCaps with the overlay stretch it is given, and fills both records.
class StretchDriver final : public testsupport::UnsupportedDirectDraw {
 public:
  HRESULT answer = DD_OK;
  DWORD caps = 0, minimum = 0, maximum = 0;
  bool emulationAsked = false;
  HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override {
    if (answer != DD_OK) return answer;
    emulationAsked = emulation != nullptr && emulation->dwSize == sizeof(DDCAPS);
    driver->dwCaps = caps;
    driver->dwMinOverlayStretch = minimum;
    driver->dwMaxOverlayStretch = maximum;
    return DD_OK;
  }
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
};

DDSURFACEDESC Kind(const char* name) {
  DDSURFACEDESC desc;
  EXPECT_TRUE(engine::ParseSurfaceTypeGrammar(name, false, &desc)) << name;
  return desc;
}

// An overlay takes the driver's stretch limits; one that cannot stretch shows the picture only at
// its own size; other kinds, and a driver that does not answer, have none.
TEST(TestModes, OnlyAnOverlayHasStretchLimits) {
  struct Case {
    const char* type;
    HRESULT answer;
    DWORD caps;
    DWORD expectedMinimum, expectedMaximum;
  };
  const Case cases[] = {
      {"OVL_YUY2", DD_OK, DDCAPS_OVERLAYSTRETCH, 1000, 2500},
      {"OVL_YUY2", DD_OK, 0, 1000, 1000},
      {"OVL_YUY2", DDERR_GENERIC, DDCAPS_OVERLAYSTRETCH, 0, 0},
      {"OFF_YUY2", DD_OK, DDCAPS_OVERLAYSTRETCH, 0, 0},
      {"PRI_5R6G5B", DD_OK, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.caps));
    StretchDriver driver;
    driver.answer = c.answer;
    driver.caps = c.caps;
    driver.minimum = 1000;
    driver.maximum = 2500;
    const engine::StretchLimits limits = engine::SurfaceStretchLimits(&driver, Kind(c.type));
    EXPECT_EQ(limits.minimum, c.expectedMinimum);
    EXPECT_EQ(limits.maximum, c.expectedMaximum);
    if (c.answer == DD_OK && std::string(c.type) == "OVL_YUY2") {
      EXPECT_TRUE(driver.emulationAsked) << "both capability records go to the driver";
    }
  }
}

// The factors are cut to whole thousandths; the minimum is checked first; 0 is no limit.
TEST(TestModes, StretchLimitsRefuseTheModesOutsideThem) {
  struct Case {
    engine::StretchLimits limits;
    int width, height;
    uint16_t refusal;
  };
  const engine::StretchLimits none{1000, 1000};  // an overlay that cannot stretch
  const Case cases[] = {
      {none, 352, 288, 0},
      {none, 353, 288, strings::kAboveMaximumStretch},
      {none, 352, 287, strings::kBelowMinimumStretch},
      {none, 351, 300, strings::kBelowMinimumStretch},  // both ways wrong: the minimum first
      {{1000, 2500}, 880, 720, 0},                      // 2500 both ways
      {{1000, 2500}, 881, 720, strings::kAboveMaximumStretch},
      {{1000, 0}, 8000, 8000, 0},
      {{0, 2500}, 1, 1, 0},
      {{0, 0}, 1, 100000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(engine::StretchRefusal(c.limits, c.width, c.height), c.refusal);
  }
}

}  // namespace
