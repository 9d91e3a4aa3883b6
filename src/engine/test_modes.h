// The test modes as a run over a surface type takes them: the configuration's "TESTMODES" entry
// MODE_<n> when it is a positive size the screen can show, and only where an overlay's stretch
// limits let the hardware scale the 352 x 288 picture to it. The benchmark and the surface
// analysis both go through these.
#pragma once

#include <cstdint>

#include "common/config_file.h"
#include "platform/abi/ddraw.h"

namespace engine {

// A mode as a run takes it: a positive size the screen can show.
bool UsableTestMode(const common::TestMode& mode, int* width, int* height);
// Test mode n of "TESTMODES" ("MODE_<n>"): false when it is missing, when a part is not a
// positive number, or when it is larger than the screen.
bool ReadTestMode(int n, int* width, int* height);

// How far the hardware scales a surface, in thousandths of the picture's size (the unit of the
// driver's overlay stretch factors); 0 is no limit.
struct StretchLimits {
  ddraw::DWORD minimum = 0;
  ddraw::DWORD maximum = 0;
};
// The stretch factor of an overlay that cannot stretch: exactly the picture's size.
inline constexpr ddraw::DWORD kNoStretch = 1000;

// The limits of a surface type: for an overlay the driver's, as GetCaps reports them (both
// kNoStretch without DDCAPS_OVERLAYSTRETCH); none for other kinds or when the driver does not
// answer.
StretchLimits SurfaceStretchLimits(ddraw::IDirectDraw* directDraw,
                                   const ddraw::DDSURFACEDESC& desc);

// Whether the picture scaled to width x height stays within the limits: 0 when it does, else the
// string id of the reason ("Picture size below minimum overlay stretch." or "... exceeds maximum
// ..."). The factors are width x 1000 / 352 and height x 1000 / 288, cut to whole numbers; the
// minimum is checked first.
uint16_t StretchRefusal(const StretchLimits& limits, int width, int height);

}  // namespace engine
