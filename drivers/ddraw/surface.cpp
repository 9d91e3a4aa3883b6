// The DirectDraw surface: its memory, description, locks, device context, clipper and palette.
// Blt is in surface_blt.cpp, the overlay hardware in overlay.cpp.
#include "ddraw/objects.h"
#include "ddraw/objects_internal.h"
#include "platform/low_memory.h"
#include "platform/page_map.h"

namespace adapter {

using namespace ddraw;

namespace {

// The colour words of the default palette of a size (for palette surfaces without a palette on
// a display whose palette has another size).
const uint32_t* FallbackPalette(int size) {
  // Built once, on first use, and kept for the life of the program, so the pointers handed out
  // stay valid; any size other than 16 gets the 256-entry table.
  static const std::vector<uint32_t> sixteen = DefaultPalette(16);
  static const std::vector<uint32_t> full = DefaultPalette(256);
  return size == 16 ? sixteen.data() : full.data();
}

}  // namespace

// The primary surface owns no memory: its format, size, pitch and pixels are the adapter's display
// and framebuffer. The adapter counts primaries so that the destructor can drop the screen palette
// when the last one goes.
Surface::Surface(std::shared_ptr<Adapter> adapter)
    : adapter_(std::move(adapter)),
      kind_(SurfaceKind::Primary),
      caps_(DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY | DDSCAPS_VISIBLE),
      ddFormat_(adapter_->profile().displayFormat),
      format_(adapter_->displayFormat()),
      width_(adapter_->width()),
      height_(adapter_->height()),
      pitch_(adapter_->pitch()),
      data_(adapter_->framebuffer()) {
  if (adapter_->profile().PaletteDisplay()) caps_ |= DDSCAPS_PALETTE;
  adapter_->surfaces.push_back(this);
  ++adapter_->primaries;
}

// An off-screen surface takes its pixels from the adapter's heap at heapOffset (returned in the
// destructor) or, without an offset, from its own page-rounded low memory.
Surface::Surface(std::shared_ptr<Adapter> adapter, SurfaceKind kind, DWORD caps,
                 const DDPIXELFORMAT& format, int width, int height, int pitch,
                 std::optional<uint32_t> heapOffset)
    : adapter_(std::move(adapter)),
      kind_(kind),
      caps_(caps),
      ddFormat_(format),
      format_(PixelFormat::From(format)),
      width_(width),
      height_(height),
      pitch_(pitch),
      heapOffset_(heapOffset) {
  if (heapOffset_) {
    data_ = adapter_->heap().At(*heapOffset_);
  } else {
    const size_t page = platform::PageSize();
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    // Rounds up to whole pages: for example, pitch 640 and height 3 give 1920 bytes, which become
    // 4096 with 4096-byte pages.
    systemBytes_ = (bytes + page - 1) / page * page;
    systemMemory_ = static_cast<uint8_t*>(platform::AllocateLowMemory(systemBytes_));
    // The throw comes before the surface is added to the adapter's list, so a failed construction
    // never shows up in it.
    if (systemMemory_ == nullptr) throw std::bad_alloc();
    data_ = systemMemory_;
  }
  adapter_->surfaces.push_back(this);
}

Surface::~Surface() {
  HideOverlay();
  if (clipper_) clipper_->Release();
  if (palette_) palette_->Release();
  if (heapOffset_) adapter_->heap().Free(*heapOffset_);
  platform::FreeLowMemory(systemMemory_, systemBytes_);
  Adapter::Remove(adapter_->surfaces, this);
  // Only primaries changed the count, so only they lower it.
  if (kind_ == SurfaceKind::Primary && --adapter_->primaries == 0) {
    adapter_->AttachScreenPalette(nullptr);  // the palette goes with the last primary
  }
}

DWORD Surface::AddRef() {
  return AddRefOf(refs_);
}
DWORD Surface::Release() {
  return ReleaseOf(refs_, [this] { delete this; });
}

// Picks, in order: the attached palette if its size matches the format, then the hardware palette
// if its size matches, then the default table. For example, a 16-colour surface with no palette on
// a 256-colour display gets the 16-entry default. Returns nullptr for formats without a palette.
const uint32_t* Surface::PaletteColours() const {
  int size = PaletteSizeOf(ddFormat_);
  if (size == 0) return nullptr;
  if (palette_ && palette_->size() == size) return palette_->colours();
  std::vector<uint32_t>& hardware = adapter_->hardwarePalette();
  if (static_cast<int>(hardware.size()) == size) return hardware.data();
  return FallbackPalette(size);
}

// The palette pointer is chosen now, so a later SetPalette does not change an Image taken earlier.
Image Surface::Picture() {
  Image image;
  image.format = format_;
  image.width = width_;
  image.height = height_;
  image.pitch = pitch_;
  image.data = data_;
  image.palette = PaletteColours();
  return image;
}

// An overlay reports itself visible only while it is shown.
DWORD Surface::ReportedCaps() const {
  return caps_ | (kind_ == SurfaceKind::Overlay && overlay_.shown ? DDSCAPS_VISIBLE : 0);
}

// The whole structure is zeroed first so every field not set here reads as zero; dwSize is
// rewritten because the stored format may not carry it.
void Surface::Describe(DDSURFACEDESC* desc) const {
  *desc = DDSURFACEDESC{};
  desc->dwSize = sizeof(DDSURFACEDESC);
  desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = static_cast<DWORD>(width_);
  desc->dwHeight = static_cast<DWORD>(height_);
  desc->lPitch = pitch_;
  desc->ddpfPixelFormat = ddFormat_;
  desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc->ddsCaps.dwCaps = ReportedCaps();
  if (destOverlayKey_) {
    desc->dwFlags |= DDSD_CKDESTOVERLAY;
    desc->ddckCKDestOverlay = *destOverlayKey_;
  }
}

// The caller must fill in dwSize. A wrong size is refused before anything is written.
HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC* desc) {
  return Guarded([&]() -> HRESULT {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    Describe(desc);
    return DD_OK;
  });
}

HRESULT Surface::GetPixelFormat(DDPIXELFORMAT* format) {
  return Guarded([&]() -> HRESULT {
    if (format == nullptr || format->dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPARAMS;
    *format = ddFormat_;
    format->dwSize = sizeof(DDPIXELFORMAT);
    return DD_OK;
  });
}

// The returned pointer addresses the rectangle's top-left byte. For example, at 16 bits per pixel,
// left 3 and top 2 with pitch 640 give 2 * 640 + 6 = 1286 bytes in. At 4 bits per pixel, left 3
// gives 12 / 8 = 1 byte, rounded down.
HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, void* event) {
  return Guarded([&]() -> HRESULT {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    if (Busy()) return DDERR_SURFACEBUSY;
    RECT area = rect ? *rect : Whole(width_, height_);
    if (Empty(area) || !Inside(area, width_, height_)) return DDERR_INVALIDPARAMS;
    Describe(desc);
    size_t column = static_cast<size_t>(area.left) * static_cast<size_t>(format_.bitsPerPixel) / 8;
    desc->lpSurface = data_ + static_cast<size_t>(area.top) * static_cast<size_t>(pitch_) + column;
    locked_ = true;
    adapter_->Charge(0);
    return DD_OK;
  });
}

// The pointer is not compared, so any unlock ends the surface's single lock; a surface on screen
// then notes a screen change.
HRESULT Surface::Unlock(void* pointer) {
  return Guarded([&]() -> HRESULT {
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    adapter_->Charge(0);
    if (OnScreen()) NoteScreenChange();
    return DD_OK;
  });
}

// *dc is cleared before the checks, so a failure leaves the caller holding null.
HRESULT Surface::GetDC(HDC* dc) {
  return Guarded([&]() -> HRESULT {
    if (dc == nullptr) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    // GDI draws only on RGB and palette pictures.
    if (!(ddFormat_.dwFlags & DDPF_RGB) || (ddFormat_.dwFlags & DDPF_FOURCC)) {
      return DDERR_CANTCREATEDC;
    }
    if (Busy()) return DDERR_SURFACEBUSY;
    // The handle is the address of this surface's own dc_, which is the only value ReleaseDC
    // accepts.
    dcOut_ = true;
    *dc = &dc_;
    adapter_->Charge(0);
    return DD_OK;
  });
}

HRESULT Surface::ReleaseDC(HDC dc) {
  return Guarded([&]() -> HRESULT {
    if (!dcOut_) return DDERR_NODC;
    if (dc != &dc_) return DDERR_INVALIDPARAMS;
    dcOut_ = false;
    adapter_->Charge(0);
    return DD_OK;
  });
}

// Only clippers the adapter created are taken, and null detaches. The new clipper gets its
// reference before the old one is released, so setting the same clipper again cannot drop its last
// reference.
HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
  return Guarded([&]() -> HRESULT {
    if (clipper && !Adapter::Contains(adapter_->clippers, clipper)) return DDERR_INVALIDOBJECT;
    Clipper* attached = static_cast<Clipper*>(clipper);
    if (attached) attached->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = attached;
    return DD_OK;
  });
}

// *clipper is written even when it is null; on success the caller holds its own reference.
HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
  return Guarded([&]() -> HRESULT {
    if (clipper == nullptr) return DDERR_INVALIDPARAMS;
    *clipper = clipper_;
    if (clipper_ == nullptr) return DDERR_NOCLIPPERATTACHED;
    clipper_->AddRef();
    return DD_OK;
  });
}

// A primary's palette lives on the adapter as the screen palette, not in palette_. A palette must
// match the format's palette size, and it is referenced before the old one is released, as in
// SetClipper.
HRESULT Surface::SetPalette(IDirectDrawPalette* palette) {
  return Guarded([&]() -> HRESULT {
    if (palette && !Adapter::Contains(adapter_->palettes, palette)) return DDERR_INVALIDOBJECT;
    int size = PaletteSizeOf(ddFormat_);
    if (size == 0) return DDERR_NOTPALETTIZED;
    Palette* attached = static_cast<Palette*>(palette);
    if (attached && attached->size() != size) return DDERR_INVALIDPIXELFORMAT;
    if (kind_ == SurfaceKind::Primary) {
      adapter_->AttachScreenPalette(attached);
      return DD_OK;
    }
    if (attached) attached->AddRef();
    if (palette_) palette_->Release();
    palette_ = attached;
    return DD_OK;
  });
}

HRESULT Surface::GetPalette(IDirectDrawPalette** palette) {
  return Guarded([&]() -> HRESULT {
    if (palette == nullptr) return DDERR_INVALIDPARAMS;
    // Reads from the same place SetPalette wrote, the adapter's screen palette for a primary.
    Palette* attached = kind_ == SurfaceKind::Primary ? adapter_->screenPalette() : palette_;
    *palette = attached;
    if (attached == nullptr) return DDERR_NOPALETTEATTACHED;
    attached->AddRef();
    return DD_OK;
  });
}

}  // namespace adapter
