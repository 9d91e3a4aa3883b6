// Test doubles of DirectDraw start from these: every operation answers DDERR_UNSUPPORTED, so a
// fake overrides only what its test needs.
#pragma once

#include "platform/abi/ddraw.h"

namespace testsupport {

// Every method returns DDERR_UNSUPPORTED without touching its arguments, so out-parameters keep
// whatever the caller put there, and callers must check the result before reading them.
class UnsupportedSurface : public ddraw::IDirectDrawSurface {
 public:
  ddraw::HRESULT Blt(ddraw::RECT*, IDirectDrawSurface*, ddraw::RECT*, ddraw::DWORD,
                     ddraw::DDBLTFX*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  // The surface description is left unfilled, so callers should not read it after a failed Lock.
  ddraw::HRESULT Lock(ddraw::RECT*, ddraw::DDSURFACEDESC*, ddraw::DWORD, void*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT Unlock(void*) override { return ddraw::DDERR_UNSUPPORTED; }
  ddraw::HRESULT GetSurfaceDesc(ddraw::DDSURFACEDESC*) override { return ddraw::DDERR_UNSUPPORTED; }
  ddraw::HRESULT GetPixelFormat(ddraw::DDPIXELFORMAT*) override { return ddraw::DDERR_UNSUPPORTED; }
  ddraw::HRESULT GetDC(ddraw::HDC*) override { return ddraw::DDERR_UNSUPPORTED; }
  ddraw::HRESULT ReleaseDC(ddraw::HDC) override { return ddraw::DDERR_UNSUPPORTED; }
  ddraw::HRESULT SetColorKey(ddraw::DWORD, ddraw::DDCOLORKEY*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT SetClipper(ddraw::IDirectDrawClipper*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT GetClipper(ddraw::IDirectDrawClipper**) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT SetPalette(ddraw::IDirectDrawPalette*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT GetPalette(ddraw::IDirectDrawPalette**) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT UpdateOverlay(ddraw::RECT*, IDirectDrawSurface*, ddraw::RECT*, ddraw::DWORD,
                               ddraw::DDOVERLAYFX*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }

 protected:
  // The protected destructor stops code outside derived classes from destroying this type
  // directly, so each fake is a subclass that decides how it is destroyed.
  ~UnsupportedSurface() = default;
};

// The same pattern for the DirectDraw object itself.
class UnsupportedDirectDraw : public ddraw::IDirectDraw {
 public:
  // The surface pointer is never set, so a Ref passed through out(), which nulls it first, stays
  // empty.
  ddraw::HRESULT CreateSurface(ddraw::DDSURFACEDESC*, ddraw::IDirectDrawSurface**, void*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT CreateClipper(ddraw::DWORD, ddraw::IDirectDrawClipper**, void*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT CreatePalette(ddraw::DWORD, const uint32_t*, ddraw::IDirectDrawPalette**,
                               void*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  // Both capability structures come back unchanged.
  ddraw::HRESULT GetCaps(ddraw::DDCAPS*, ddraw::DDCAPS*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  ddraw::HRESULT SetCooperativeLevel(ddraw::HWND, ddraw::DWORD) override {
    return ddraw::DDERR_UNSUPPORTED;
  }

 protected:
  // Protected for the same reason as the surface's destructor.
  ~UnsupportedDirectDraw() = default;
};

}  // namespace testsupport
