/*
 * Finds the raw value a GDI colour becomes on a surface. The colour is written at (0, 0) through
 * the device context, and the device context is released before the surface is locked and read.
 * The old pixel is then put back through a second device context.
 */
#include "engine/surface_color.h"

#include <cstring>

namespace engine {

uint32_t SurfaceColorValue(ddraw::IDirectDrawSurface* surface, uint32_t colour) {
  if (surface == nullptr) return 0xFFFFFFFFu;
  bool withColour = colour != kNoColour;
  uint32_t remembered = ddraw::CLR_INVALID;
  ddraw::HDC dc = nullptr;
  if (withColour && surface->GetDC(&dc) == ddraw::DD_OK) {
    remembered = dc->GetPixel(0, 0);
    dc->SetPixel(0, 0, colour);
    surface->ReleaseDC(dc);
  }
  ddraw::DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  ddraw::HRESULT rc;
  // The blitter may still be busy with the surface: wait for it.
  do {
    rc = surface->Lock(nullptr, &desc, ddraw::DDLOCK_WAIT, nullptr);
  } while (rc == ddraw::DDERR_WASSTILLDRAWING);
  uint32_t value = 0xFFFFFFFFu;
  if (rc == ddraw::DD_OK && desc.lpSurface != nullptr) {
    std::memcpy(&value, desc.lpSurface, sizeof(value));
    ddraw::DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
    // The four bytes read may reach past the first pixel; with 16 bits the mask is 0xFFFF, which
    // keeps only that pixel's bits.
    if (bits < 32) value &= (uint32_t{1} << bits) - 1;
    surface->Unlock(nullptr);
  }
  if (withColour && remembered != ddraw::CLR_INVALID && surface->GetDC(&dc) == ddraw::DD_OK) {
    dc->SetPixel(0, 0, remembered);
    surface->ReleaseDC(dc);
  }
  return value;
}

}  // namespace engine
