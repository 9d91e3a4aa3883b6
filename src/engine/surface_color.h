// The raw pixel value a GDI colour has on a surface.
#pragma once

#include <cstdint>

#include "platform/abi/ddraw.h"

namespace engine {

// With a colour: pixel (0, 0) is set to it through the surface's device context, the raw value
// read from the locked surface memory (the first 32-bit word, masked to the bit count unless it
// is 32), and the pixel put back. With kNoColour: the value at (0, 0) as it is. 0xFFFFFFFF when
// the surface cannot be locked.
inline constexpr uint32_t kNoColour = 0xFFFFFFFFu;
uint32_t SurfaceColorValue(ddraw::IDirectDrawSurface* surface, uint32_t colour);

// A GDI colour from its parts.
constexpr uint32_t Rgb(int red, int green, int blue) {
  return static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
         (static_cast<uint32_t>(blue & 0xFF) << 16);
}

}  // namespace engine
