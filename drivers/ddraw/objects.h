// The DirectDraw objects of the emulated adapter: surfaces, clippers, palettes and the device
// contexts of surfaces. Each object counts its references and keeps the adapter alive; the
// last Release frees it (and a surface's video memory). Every method takes the adapter lock,
// catches everything and answers with a result code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ddraw/adapter_core.h"
#include "platform/abi/ddraw.h"

namespace adapter {

class Palette final : public ddraw::IDirectDrawPalette {
 public:
  Palette(std::shared_ptr<Adapter> adapter, int size, const uint32_t* entries);

  ddraw::DWORD AddRef() override;
  ddraw::DWORD Release() override;
  ddraw::HRESULT GetEntries(ddraw::DWORD flags, ddraw::DWORD base, ddraw::DWORD count,
                            uint32_t* entries) override;
  ddraw::HRESULT SetEntries(ddraw::DWORD flags, ddraw::DWORD base, ddraw::DWORD count,
                            const uint32_t* entries) override;

  int size() const { return static_cast<int>(entries_.size()); }
  // The colours without the flags byte, for pictures.
  const uint32_t* colours() const { return colours_.data(); }

 private:
  ~Palette();
  std::shared_ptr<Adapter> adapter_;
  ddraw::DWORD refs_ = 1;
  std::vector<uint32_t> entries_;
  std::vector<uint32_t> colours_;
};

class Clipper final : public ddraw::IDirectDrawClipper {
 public:
  explicit Clipper(std::shared_ptr<Adapter> adapter);

  ddraw::DWORD AddRef() override;
  ddraw::DWORD Release() override;
  ddraw::HRESULT SetHWnd(ddraw::DWORD flags, ddraw::HWND window) override;
  ddraw::HRESULT GetHWnd(ddraw::HWND* window) override;

  ddraw::HWND window() const { return window_; }

 private:
  ~Clipper();
  std::shared_ptr<Adapter> adapter_;
  ddraw::DWORD refs_ = 1;
  ddraw::HWND window_ = 0;
};

enum class SurfaceKind { Primary, Offscreen, Overlay };

// Where an overlay is shown and how.
struct OverlayState {
  bool shown = false;
  ddraw::RECT source;
  ddraw::RECT dest;  // screen coordinates
  bool keyed = false;
  ddraw::DDCOLORKEY key;
};

class Surface;

class DeviceContext final : public ddraw::IDeviceContext {
 public:
  explicit DeviceContext(Surface* surface) : surface_(surface) {}
  uint32_t GetPixel(int x, int y) override;
  uint32_t SetPixel(int x, int y, uint32_t colour) override;

 private:
  Surface* surface_;
};

class Surface final : public ddraw::IDirectDrawSurface {
 public:
  // The primary surface: a view of the screen.
  explicit Surface(std::shared_ptr<Adapter> adapter);
  // An off-screen or overlay surface; memory is the heap offset for video memory, else the
  // surface gets system memory of its own, in low memory (platform/low_memory.h) like the video
  // memory, so that its address fits the drivers' 32-bit words.
  Surface(std::shared_ptr<Adapter> adapter, SurfaceKind kind, ddraw::DWORD caps,
          const ddraw::DDPIXELFORMAT& format, int width, int height, int pitch,
          std::optional<uint32_t> heapOffset);

  ddraw::DWORD AddRef() override;
  ddraw::DWORD Release() override;
  ddraw::HRESULT Blt(ddraw::RECT* destRect, ddraw::IDirectDrawSurface* source,
                     ddraw::RECT* sourceRect, ddraw::DWORD flags, ddraw::DDBLTFX* effects) override;
  ddraw::HRESULT Lock(ddraw::RECT* rect, ddraw::DDSURFACEDESC* desc, ddraw::DWORD flags,
                      void* event) override;
  ddraw::HRESULT Unlock(void* pointer) override;
  ddraw::HRESULT GetSurfaceDesc(ddraw::DDSURFACEDESC* desc) override;
  ddraw::HRESULT GetPixelFormat(ddraw::DDPIXELFORMAT* format) override;
  ddraw::HRESULT GetDC(ddraw::HDC* dc) override;
  ddraw::HRESULT ReleaseDC(ddraw::HDC dc) override;
  ddraw::HRESULT SetColorKey(ddraw::DWORD flags, ddraw::DDCOLORKEY* key) override;
  ddraw::HRESULT SetClipper(ddraw::IDirectDrawClipper* clipper) override;
  ddraw::HRESULT GetClipper(ddraw::IDirectDrawClipper** clipper) override;
  ddraw::HRESULT SetPalette(ddraw::IDirectDrawPalette* palette) override;
  ddraw::HRESULT GetPalette(ddraw::IDirectDrawPalette** palette) override;
  ddraw::HRESULT UpdateOverlay(ddraw::RECT* sourceRect, ddraw::IDirectDrawSurface* destination,
                               ddraw::RECT* destRect, ddraw::DWORD flags,
                               ddraw::DDOVERLAYFX* effects) override;

  SurfaceKind kind() const { return kind_; }
  // The surface's pixels as a picture (with the palette that applies).
  Image Picture();
  const OverlayState& overlay() const { return overlay_; }
  // What is written into it shows on the screen: the primary, or an overlay being shown.
  bool OnScreen() const {
    return kind_ == SurfaceKind::Primary || (kind_ == SurfaceKind::Overlay && overlay_.shown);
  }
  void HideOverlay();
  // The surface's own system memory, page-aligned and whole pages long (nullptr and 0 for a
  // surface in video memory).
  uint8_t* systemMemory() const { return systemMemory_; }
  size_t systemMemoryBytes() const { return systemBytes_; }

 private:
  friend class DeviceContext;
  ~Surface();
  ddraw::DWORD ReportedCaps() const;
  void Describe(ddraw::DDSURFACEDESC* desc) const;
  const uint32_t* PaletteColours() const;
  // Where a blit to dest may write: the destination cut to the surface and, with a clipper bound
  // to a window, to what can be seen of the window.
  std::vector<ddraw::RECT> ClipRects(const ddraw::RECT& dest) const;
  bool BlitThroughClip(Image& target, const ddraw::RECT& dest, const Image& picture,
                       const ddraw::RECT& src, const std::vector<ddraw::RECT>& parts);
  bool Busy() const { return locked_ || dcOut_; }

  std::shared_ptr<Adapter> adapter_;
  ddraw::DWORD refs_ = 1;
  SurfaceKind kind_;
  ddraw::DWORD caps_;
  ddraw::DDPIXELFORMAT ddFormat_;
  PixelFormat format_;
  int width_;
  int height_;
  int pitch_;
  uint8_t* data_ = nullptr;
  std::optional<uint32_t> heapOffset_;
  uint8_t* systemMemory_ = nullptr;
  size_t systemBytes_ = 0;
  bool locked_ = false;
  bool dcOut_ = false;
  DeviceContext dc_{this};
  Clipper* clipper_ = nullptr;
  Palette* palette_ = nullptr;  // not for the primary: its palette is the screen's
  std::optional<ddraw::DDCOLORKEY> destOverlayKey_;
  OverlayState overlay_;
};

}  // namespace adapter
