/*
 * Turns configured test modes into sizes a run can use and checks them against an overlay's
 * stretch limits. SurfaceStretchLimits reads the driver's limits for a surface type, and
 * StretchRefusal compares each mode's width and height factors with them.
 */
#include "engine/test_modes.h"

#include "engine/surface_types.h"
#include "platform/string_ids.h"
#include "platform/ui/ui.h"

namespace engine {

using namespace ddraw;

bool UsableTestMode(const common::TestMode& mode, int* width, int* height) {
  const ui::ScreenInfo screen = ui::Screen();
  // A refused size leaves *width and *height untouched.
  if (mode.width <= 0 || mode.height <= 0 || mode.width > screen.width ||
      mode.height > screen.height)
    return false;
  *width = mode.width;
  *height = mode.height;
  return true;
}

bool ReadTestMode(int n, int* width, int* height) {
  return UsableTestMode(common::ReadTestMode(common::ini::kTestModes, n), width, height);
}

StretchLimits SurfaceStretchLimits(IDirectDraw* directDraw, const DDSURFACEDESC& desc) {
  StretchLimits limits;
  if (directDraw == nullptr || SurfaceKind(desc) != DDSCAPS_OVERLAY) return limits;
  DDCAPS driver;
  driver.dwSize = sizeof(DDCAPS);
  DDCAPS emulation;
  emulation.dwSize = sizeof(DDCAPS);
  // A failed GetCaps leaves both limits at 0, so StretchRefusal refuses nothing.
  if (directDraw->GetCaps(&driver, &emulation) != DD_OK) return limits;
  if ((driver.dwCaps & DDCAPS_OVERLAYSTRETCH) != 0) {
    limits.minimum = driver.dwMinOverlayStretch;
    limits.maximum = driver.dwMaxOverlayStretch;
  } else {
    // With both limits at 1000, only exactly 352 x 288 passes: a width of 353 gives 1002 and is
    // refused as too large.
    limits.minimum = limits.maximum = kNoStretch;
  }
  return limits;
}

uint16_t StretchRefusal(const StretchLimits& limits, int width, int height) {
  // The factor is truncated: a width of 700 gives 700000 / 352 = 1988.
  const int64_t x = int64_t{width} * 1000 / kSurfaceWidth;
  const int64_t y = int64_t{height} * 1000 / kSurfaceHeight;
  if (limits.minimum != 0 && (x < limits.minimum || y < limits.minimum))
    return strings::kBelowMinimumStretch;
  if (limits.maximum != 0 && (x > limits.maximum || y > limits.maximum))
    return strings::kAboveMaximumStretch;
  return 0;
}

}  // namespace engine
