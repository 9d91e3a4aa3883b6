/*
 * Implements the DirectDraw objects the emulated adapter hands out: the DirectDraw object,
 * palettes, clippers, surfaces and their device contexts. The DirectDraw object checks each
 * creation request against the adapter's profile (formats, overlays, stretch, colour fill,
 * alignment) and reports the same profile as capabilities. Palettes, clippers and surfaces add
 * themselves to the adapter's lists when constructed and remove themselves when destroyed; methods
 * search those lists before casting any interface pointer a caller passes in. Each method runs
 * under the adapter's recursive lock and turns exceptions into HRESULTs. Surface calls charge
 * modelled time through Charge and call NoteScreenChange when the primary's picture or a shown
 * overlay changes.
 */
#include "ddraw/objects.h"

#include "ddraw/adapter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/window_system.h"

namespace adapter {

using namespace ddraw;

namespace {

// Runs a method body under the adapter lock; nothing escapes.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
  // bad_alloc is caught on its own so that allocation failure reaches the caller as
  // DDERR_OUTOFMEMORY; any other exception becomes DDERR_GENERIC. The lock is recursive because
  // bodies call AddRef and Release, which take it again on the same thread.
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    return body();
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  } catch (...) {
    return DDERR_GENERIC;
  }
}

DWORD AddRefOf(DWORD& refs) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    // Increments under the same lock ReleaseOf uses, so the counts of both stay consistent across
    // threads.
    return ++refs;
  } catch (...) {
    return 0;
  }
}

// Drops a reference; the last one destroys the object.
template <typename Destroy>
DWORD ReleaseOf(DWORD& refs, Destroy destroy) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    // A count already at 0 is left as it is and 0 is returned, so an extra Release never runs
    // destroy a second time. destroy runs while the lock is held, so destructors edit the
    // adapter's lists under it.
    if (refs == 0) return 0;
    DWORD left = --refs;
    if (left == 0) destroy();
    return left;
  } catch (...) {
    return 0;
  }
}

// Coordinates beyond this are refused: no screen or surface comes near them.
constexpr LONG kFarAway = 1 << 20;

// Accepts only coordinates within plus or minus 2^20 (1048576), which keeps the widths and offsets
// computed later far from LONG overflow.
bool Reasonable(const RECT& r) {
  for (LONG v : {r.left, r.top, r.right, r.bottom}) {
    if (v < -kFarAway || v > kFarAway) return false;
  }
  return true;
}

// The bytes a rectangle of a picture holds, for the cost of modelled timing.
uint64_t RectBytes(const RECT& r, int bitsPerPixel) {
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  // Each row is rounded up to whole bytes. For example, 3 pixels at 4 bits make 12 bits, so the
  // row is 2 bytes; a 10x5 rectangle at 16 bits is 20 * 5 = 100 bytes.
  uint64_t row =
      (static_cast<uint64_t>(r.right - r.left) * static_cast<uint64_t>(bitsPerPixel) + 7) / 8;
  return row * static_cast<uint64_t>(r.bottom - r.top);
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Empty(const RECT& r) {
  // Inverted rectangles count as empty as well as zero-sized ones.
  return r.right <= r.left || r.bottom <= r.top;
}
bool Inside(const RECT& r, int width, int height) {
  // Only bounds are tested, so an inverted rectangle can pass; callers test Empty first.
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}
RECT Whole(int width, int height) {
  return RECT{0, 0, width, height};
}
RECT Intersect(const RECT& a, const RECT& b) {
  // When a and b do not overlap the result is empty or inverted, which is why callers test it with
  // Empty.
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool SamePixels(const PixelFormat& a, const PixelFormat& b) {
  // Non-RGB layouts are compared by layout and depth alone. RGB layouts are also compared by their
  // masks, so 16-bit formats with different masks count as different.
  if (a.layout != b.layout || a.bitsPerPixel != b.bitsPerPixel) return false;
  if (a.layout != Layout::Rgb) return true;
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool Packed422(const PixelFormat& format) {
  // These three layouts pack two pixels into one luma/chroma group, which is why CreateSurface
  // demands an even width for them.
  return format.layout == Layout::Yuy2 || format.layout == Layout::Uyvy ||
         format.layout == Layout::Yvyu;
}

int PaletteSizeOf(const DDPIXELFORMAT& format) {
  // 8-bit is tested first, so a format flagged both ways reports 256.
  if (format.dwFlags & DDPF_PALETTEINDEXED8) return 256;
  if (format.dwFlags & DDPF_PALETTEINDEXED4) return 16;
  return 0;
}

bool Listed(const std::vector<DDPIXELFORMAT>& list, const DDPIXELFORMAT& format) {
  return std::any_of(list.begin(), list.end(),
                     [&](const DDPIXELFORMAT& f) { return SameFormat(f, format); });
}

// Whether the adapter holds a surface of a kind in a format: DD_OK, or the refusal.
HRESULT CheckFormat(const Profile& profile, SurfaceKind kind, const DDPIXELFORMAT& format) {
  // Checks run in this order: size field, FourCC, palette-indexed, RGB, then YUV. A format with no
  // recognised flag ends as DDERR_INVALIDPIXELFORMAT.
  if (format.dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPIXELFORMAT;
  bool overlay = kind == SurfaceKind::Overlay;
  if (format.dwFlags & DDPF_FOURCC) {
    // FourCC codes are looked up in the overlay list or the offscreen list, depending on the kind
    // of surface.
    const auto& codes = overlay ? profile.overlayFourCC : profile.offscreenFourCC;
    bool listed = std::find(codes.begin(), codes.end(), format.dwFourCC) != codes.end();
    return listed ? DD_OK : DDERR_UNSUPPORTEDFORMAT;
  }
  if (format.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) {
    bool eight = format.dwFlags & DDPF_PALETTEINDEXED8;
    if ((format.dwFlags & DDPF_PALETTEINDEXED8) && (format.dwFlags & DDPF_PALETTEINDEXED4)) {
      return DDERR_INVALIDPIXELFORMAT;
    }
    // The bit count must match the flag: 8 for 8-bit indexed, 4 for 4-bit indexed.
    if (format.dwRGBBitCount != (eight ? 8u : 4u)) return DDERR_INVALIDPIXELFORMAT;
    // Palette surfaces exist only in the display's own palette mode, and never as overlays.
    if (overlay || PaletteSizeOf(format) != PaletteSizeOf(profile.displayFormat)) {
      return DDERR_UNSUPPORTEDFORMAT;
    }
    return DD_OK;
  }
  if (format.dwFlags & DDPF_RGB) {
    if (!ValidMasks(format)) return DDERR_INVALIDPIXELFORMAT;
    if (overlay) return Listed(profile.overlayRgb, format) ? DD_OK : DDERR_UNSUPPORTEDFORMAT;
    // A non-overlay RGB surface may use the display's own format or any listed offscreen RGB
    // format.
    if (SameFormat(format, profile.displayFormat) || Listed(profile.offscreenRgb, format)) {
      return DD_OK;
    }
    return DDERR_UNSUPPORTEDFORMAT;
  }
  if (format.dwFlags & DDPF_YUV) {
    // Well formed or not, the adapter holds no YUV layout given by masks.
    return ValidMasks(format) ? DDERR_UNSUPPORTEDFORMAT : DDERR_INVALIDPIXELFORMAT;
  }
  return DDERR_INVALIDPIXELFORMAT;
}

// The colour words of the default palette of a size (for palette surfaces without a palette on
// a display whose palette has another size).
const uint32_t* FallbackPalette(int size) {
  // Each palette is built once, on first use, and the returned pointers stay valid for the
  // process. Any size other than 16 gets the 256-entry palette.
  static const std::vector<uint32_t> sixteen = DefaultPalette(16);
  static const std::vector<uint32_t> full = DefaultPalette(256);
  return size == 16 ? sixteen.data() : full.data();
}

// The limit on each side of a non-primary surface; beyond it CreateSurface returns TOOBIGWIDTH or
// TOOBIGHEIGHT.
constexpr int kMaxSurfaceSide = 8192;

// ---------------------------------------------------------------------------------------------

class DirectDraw final : public IDirectDraw {
 public:
  // The shared pointer keeps the adapter alive for as long as this object exists.
  explicit DirectDraw(std::shared_ptr<Adapter> adapter) : adapter_(std::move(adapter)) {}

  DWORD AddRef() override { return AddRefOf(refs_); }
  DWORD Release() override {
    // The destructor is private, so only the last Release can delete the object.
    return ReleaseOf(refs_, [this] { delete this; });
  }

  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, void* outer) override {
    return Guarded([&]() -> HRESULT {
      if (surface == nullptr) return DDERR_INVALIDPARAMS;
      *surface = nullptr;
      if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || outer != nullptr) {
        return DDERR_INVALIDPARAMS;
      }
      // SetCooperativeLevel must succeed before any surface can be created.
      if (cooperativeLevel_ == 0) return DDERR_NOCOOPERATIVELEVELSET;
      if (!(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
      if (desc->dwFlags & DDSD_PITCH) return DDERR_INVALIDPARAMS;  // no memory of the caller's
      const Profile& profile = adapter_->profile();
      DWORD caps = desc->ddsCaps.dwCaps;
      constexpr DWORD kKinds = DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_OVERLAY;
      constexpr DWORD kAllowed =
          kKinds | DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY | DDSCAPS_WRITEONLY;
      DWORD kindBits = caps & kKinds;
      // kindBits & (kindBits - 1) clears the lowest set bit, so a non-zero result means more than
      // one kind was asked for. For example, PRIMARY|OVERLAY is refused, as is any cap outside
      // kAllowed.
      if (kindBits == 0 || (kindBits & (kindBits - 1)) != 0 || (caps & ~kAllowed)) {
        return DDERR_INVALIDCAPS;
      }
      bool video = caps & DDSCAPS_VIDEOMEMORY;
      bool system = caps & DDSCAPS_SYSTEMMEMORY;
      if (video && system) return DDERR_INVALIDCAPS;

      if (kindBits == DDSCAPS_PRIMARYSURFACE) {
        if (system) return DDERR_INVALIDCAPS;
        if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) {
          return DDERR_INVALIDPARAMS;  // the primary is the screen as it is
        }
        *surface = new Surface(adapter_);
        adapter_->Charge(0);
        return DD_OK;
      }

      SurfaceKind kind =
          kindBits == DDSCAPS_OVERLAY ? SurfaceKind::Overlay : SurfaceKind::Offscreen;
      if (kind == SurfaceKind::Overlay) {
        if (profile.overlays == 0) return DDERR_NOOVERLAYHW;
        if (system) return DDERR_INVALIDCAPS;
        // Setting the local flag makes the alignment and the heap allocation below treat the
        // overlay as video memory.
        video = true;  // overlays live in video memory
      }
      if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
          desc->dwWidth == 0 || desc->dwHeight == 0) {
        return DDERR_INVALIDPARAMS;
      }
      if (desc->dwWidth > kMaxSurfaceSide) return DDERR_TOOBIGWIDTH;
      if (desc->dwHeight > kMaxSurfaceSide) return DDERR_TOOBIGHEIGHT;
      // Without DDSD_PIXELFORMAT the surface takes the display's format.
      DDPIXELFORMAT format = profile.displayFormat;
      if (desc->dwFlags & DDSD_PIXELFORMAT) format = desc->ddpfPixelFormat;
      if (HRESULT check = CheckFormat(profile, kind, format); check != DD_OK) return check;
      PixelFormat pixels = PixelFormat::From(format);
      if (pixels.layout == Layout::Unsupported) return DDERR_UNSUPPORTEDFORMAT;
      int width = static_cast<int>(desc->dwWidth);
      int height = static_cast<int>(desc->dwHeight);
      // For example, a 641-pixel-wide YUY2 surface is refused.
      if (Packed422(pixels) && width % 2 != 0) return DDERR_INVALIDPARAMS;

      // Video memory uses the profile's stride alignment, raised to at least 1 when it is 0;
      // system memory uses 4 bytes.
      int alignment = video ? std::max<int>(1, static_cast<int>(profile.alignStride)) : 4;
      int pitch = MinimumPitch(pixels, width, alignment);
      // The product is taken in 64 bits so that the size checks below see the true byte count.
      uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
      if (pitch <= 0) return DDERR_INVALIDPIXELFORMAT;
      std::optional<uint32_t> offset;
      if (video) {
        // The size is checked against the heap before it is narrowed to 32 bits for Allocate. Heap
        // blocks are aligned to at least 8 bytes.
        if (bytes > adapter_->heap().Size()) return DDERR_OUTOFVIDEOMEMORY;
        offset = adapter_->heap().Allocate(static_cast<uint32_t>(bytes),
                                           std::max<uint32_t>(8, profile.alignStride));
        if (!offset) return DDERR_OUTOFVIDEOMEMORY;
      } else if (bytes > (uint64_t{1} << 30)) {
        return DDERR_OUTOFMEMORY;
      }
      // The stored caps are the kind, WRITEONLY if asked for, the memory actually used, and
      // PALETTE for indexed formats.
      DWORD kept = kindBits | (caps & DDSCAPS_WRITEONLY) |
                   (video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY) |
                   (PaletteSizeOf(format) ? DDSCAPS_PALETTE : 0);
      // If construction throws, the heap block is freed before rethrowing, so Guarded reports the
      // failure without leaking video memory.
      try {
        *surface = new Surface(adapter_, kind, kept, format, width, height, pitch, offset);
      } catch (...) {
        if (offset) adapter_->heap().Free(*offset);
        throw;
      }
      adapter_->Charge(0);
      return DD_OK;
    });
  }

  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer) override {
    return Guarded([&]() -> HRESULT {
      if (clipper == nullptr) return DDERR_INVALIDPARAMS;
      *clipper = nullptr;
      if (flags != 0 || outer != nullptr) return DDERR_INVALIDPARAMS;
      *clipper = new Clipper(adapter_);
      return DD_OK;
    });
  }

  HRESULT CreatePalette(DWORD flags, const uint32_t* entries, IDirectDrawPalette** palette,
                        void* outer) override {
    return Guarded([&]() -> HRESULT {
      if (palette == nullptr) return DDERR_INVALIDPARAMS;
      *palette = nullptr;
      bool four = flags & DDPCAPS_4BIT;
      bool eight = flags & DDPCAPS_8BIT;
      // Exactly one of DDPCAPS_4BIT and DDPCAPS_8BIT must be set. The constructor then reads 16 or
      // 256 entries from entries.
      if (four == eight || entries == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
      *palette = new Palette(adapter_, eight ? 256 : 16, entries);
      return DD_OK;
    });
  }

  HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override {
    return Guarded([&]() -> HRESULT {
      // At least one of the two structures must be given, and each one given must carry the right
      // dwSize.
      if (driver == nullptr && emulation == nullptr) return DDERR_INVALIDPARAMS;
      if ((driver && driver->dwSize != sizeof(DDCAPS)) ||
          (emulation && emulation->dwSize != sizeof(DDCAPS))) {
        return DDERR_INVALIDPARAMS;
      }
      if (driver) FillDriverCaps(driver);
      if (emulation) FillEmulationCaps(emulation);
      return DD_OK;
    });
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    return Guarded([&]() -> HRESULT {
      // Only the normal level is accepted. Any exclusive or fullscreen request is refused even
      // when DDSCL_NORMAL is also set.
      if (flags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) return DDERR_UNSUPPORTED;
      if (!(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
      cooperativeLevel_ = flags;
      window_ = window;
      return DD_OK;
    });
  }

 private:
  ~DirectDraw() = default;

  void FillDriverCaps(DDCAPS* caps) {
    const Profile& p = adapter_->profile();
    *caps = DDCAPS{};
    caps->dwSize = sizeof(DDCAPS);
    DWORD bits = 0;
    if (p.alignBoundaryDest) bits |= DDCAPS_ALIGNBOUNDARYDEST;
    if (p.alignSizeDest) bits |= DDCAPS_ALIGNSIZEDEST;
    if (p.alignBoundarySource) bits |= DDCAPS_ALIGNBOUNDARYSRC;
    if (p.alignSizeSource) bits |= DDCAPS_ALIGNSIZESRC;
    if (p.alignStride) bits |= DDCAPS_ALIGNSTRIDE;
    if (p.blt) bits |= DDCAPS_BLT;
    if (p.bltStretch) bits |= DDCAPS_BLTSTRETCH;
    // Colour conversion in the blitter is reported as DDCAPS_BLTFOURCC.
    if (p.bltColorConversion) bits |= DDCAPS_BLTFOURCC;
    if (p.bltColorFill) bits |= DDCAPS_BLTCOLORFILL;
    if (p.overlays > 0) {
      bits |= DDCAPS_OVERLAY;
      if (!p.overlayFourCC.empty()) bits |= DDCAPS_OVERLAYFOURCC;
      if (p.overlayStretch) bits |= DDCAPS_OVERLAYSTRETCH;
      if (p.destColorKey) bits |= DDCAPS_COLORKEY;
    }
    if (p.PaletteDisplay()) {
      bits |= DDCAPS_PALETTE;
      // DDPCAPS_ALLOW256 is added only for an 8-bit display.
      caps->dwPalCaps = (p.DisplayBits() == 8 ? DDPCAPS_8BIT : DDPCAPS_4BIT) |
                        DDPCAPS_PRIMARYSURFACE | (p.DisplayBits() == 8 ? DDPCAPS_ALLOW256 : 0);
    }
    caps->dwCaps = bits;
    VideoHeap& heap = adapter_->heap();
    // The framebuffer's bytes are not counted; for example, a 4 MiB heap with a 1.5 MiB
    // framebuffer reports 2.5 MiB.
    caps->dwVidMemTotal = heap.Size() - adapter_->framebufferBytes();
    caps->dwVidMemFree = heap.FreeBytes();
    caps->dwMaxVisibleOverlays = static_cast<DWORD>(p.overlays);
    caps->dwCurrVisibleOverlays = static_cast<DWORD>(adapter_->shownOverlays.size());
    // The count is the union of both code lists without duplicates; for example, offscreen {A, B}
    // and overlay {B, C} give 3.
    std::vector<DWORD> codes = p.offscreenFourCC;
    for (DWORD code : p.overlayFourCC) {
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    caps->dwNumFourCCCodes = static_cast<DWORD>(codes.size());
    caps->dwAlignBoundarySrc = p.alignBoundarySource;
    caps->dwAlignSizeSrc = p.alignSizeSource;
    caps->dwAlignBoundaryDest = p.alignBoundaryDest;
    caps->dwAlignSizeDest = p.alignSizeDest;
    caps->dwAlignStrideAlign = p.alignStride;
    caps->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY |
                           DDSCAPS_SYSTEMMEMORY | (p.overlays > 0 ? DDSCAPS_OVERLAY : 0) |
                           (p.PaletteDisplay() ? DDSCAPS_PALETTE : 0);
    if (p.overlays > 0) {
      // Without overlay stretch, both limits report 1000, a factor of 1.0 in thousandths.
      caps->dwMinOverlayStretch = p.overlayStretch ? p.minOverlayStretch : 1000;
      caps->dwMaxOverlayStretch = p.overlayStretch ? p.maxOverlayStretch : 1000;
    }
  }

  // The emulation layer: plain blits in system memory, nothing else.
  void FillEmulationCaps(DDCAPS* caps) {
    const Profile& p = adapter_->profile();
    *caps = DDCAPS{};
    caps->dwSize = sizeof(DDCAPS);
    caps->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL |
                   (p.PaletteDisplay() ? DDCAPS_PALETTE : 0);
    caps->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY;
  }

  std::shared_ptr<Adapter> adapter_;
  DWORD refs_ = 1;
  // Stays 0 until SetCooperativeLevel succeeds; CreateSurface refuses while it is 0.
  DWORD cooperativeLevel_ = 0;
  // Set by SetCooperativeLevel from the window it is given.
  HWND window_ = 0;
};

}  // namespace

IDirectDraw* NewDirectDraw(std::shared_ptr<Adapter> adapter) {
  // DirectDraw's reference count starts at 1, so the caller owns the one reference.
  return new DirectDraw(std::move(adapter));
}

// ---------------------------------------------------------------------------------------------
// Palette

Palette::Palette(std::shared_ptr<Adapter> adapter, int size, const uint32_t* entries)
    : adapter_(std::move(adapter)),
      entries_(entries, entries + size),
      colours_(static_cast<size_t>(size)) {
  // entries_ keeps each word as given, for GetEntries; colours_ holds the 24-bit colours that
  // pictures use.
  for (int i = 0; i < size; ++i) colours_[i] = entries_[i] & 0x00FFFFFFu;
  // Registering here lets SetPalette recognise this object before it casts an interface pointer to
  // Palette.
  adapter_->palettes.push_back(this);
}

Palette::~Palette() {
  Adapter::Remove(adapter_->palettes, this);
}

DWORD Palette::AddRef() {
  return AddRefOf(refs_);
}
DWORD Palette::Release() {
  return ReleaseOf(refs_, [this] { delete this; });
}

HRESULT Palette::GetEntries(DWORD flags, DWORD base, DWORD count, uint32_t* entries) {
  return Guarded([&]() -> HRESULT {
    // The range is tested as count > size - base so that the test cannot overflow. For example,
    // with 256 entries, base 250 and count 7 are refused because 7 > 6; base equal to the size
    // passes only with count 0.
    if (entries == nullptr || base > entries_.size() || count > entries_.size() - base) {
      return DDERR_INVALIDPARAMS;
    }
    std::copy_n(entries_.begin() + base, count, entries);
    return DD_OK;
  });
}

HRESULT Palette::SetEntries(DWORD flags, DWORD base, DWORD count, const uint32_t* entries) {
  return Guarded([&]() -> HRESULT {
    if (entries == nullptr || base > entries_.size() || count > entries_.size() - base) {
      return DDERR_INVALIDPARAMS;
    }
    for (DWORD i = 0; i < count; ++i) {
      entries_[base + i] = entries[i];
      colours_[base + i] = entries[i] & 0x00FFFFFFu;
    }
    // When this palette is the screen's, it is attached again so the adapter takes up the new
    // colours, and a screen change is noted.
    if (adapter_->screenPalette() == this) {
      adapter_->AttachScreenPalette(this);
      NoteScreenChange();
    }
    return DD_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// Clipper

Clipper::Clipper(std::shared_ptr<Adapter> adapter) : adapter_(std::move(adapter)) {
  // Registering lets SetClipper recognise this clipper before it casts.
  adapter_->clippers.push_back(this);
}

Clipper::~Clipper() {
  Adapter::Remove(adapter_->clippers, this);
}

DWORD Clipper::AddRef() {
  return AddRefOf(refs_);
}
DWORD Clipper::Release() {
  return ReleaseOf(refs_, [this] { delete this; });
}

HRESULT Clipper::SetHWnd(DWORD flags, HWND window) {
  return Guarded([&]() -> HRESULT {
    // Any non-zero flags are refused. A window of 0 makes ClipRects treat the surface as having no
    // clipper window.
    if (flags != 0) return DDERR_INVALIDPARAMS;
    window_ = window;
    return DD_OK;
  });
}

HRESULT Clipper::GetHWnd(HWND* window) {
  return Guarded([&]() -> HRESULT {
    if (window == nullptr) return DDERR_INVALIDPARAMS;
    *window = window_;
    return DD_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// Device context

uint32_t DeviceContext::GetPixel(int x, int y) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    // Pixels are reachable only while the surface's DC is out, between GetDC and ReleaseDC, and
    // only inside the surface.
    if (!surface_->dcOut_ || x < 0 || y < 0 || x >= surface_->width_ || y >= surface_->height_) {
      return CLR_INVALID;
    }
    Image image = surface_->Picture();
    return ColourFromPixel(image, ReadPixel(image, x, y));
  } catch (...) {
    return CLR_INVALID;
  }
}

uint32_t DeviceContext::SetPixel(int x, int y, uint32_t colour) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    if (!surface_->dcOut_ || x < 0 || y < 0 || x >= surface_->width_ || y >= surface_->height_) {
      return CLR_INVALID;
    }
    Image image = surface_->Picture();
    uint32_t pixel;
    int paletteSize = PaletteSizeOf(surface_->ddFormat_);
    // A colour whose top byte is 1 is taken as a palette index only on indexed surfaces. For
    // example, 0x01000005 writes pixel 5, while index 300 on a 256-entry surface is refused.
    if ((colour >> 24) == 1 && paletteSize > 0) {
      // PALETTEINDEX(i): the index itself.
      uint32_t index = colour & 0xFFFFu;
      if (index >= static_cast<uint32_t>(paletteSize)) return CLR_INVALID;
      pixel = index;
    } else {
      pixel = PixelFromColour(image, colour & 0x00FFFFFFu);
    }
    WritePixel(image, x, y, pixel);
    // Returns the colour of the pixel actually written, which can differ from the one asked for
    // after conversion.
    return ColourFromPixel(image, pixel);
  } catch (...) {
    return CLR_INVALID;
  }
}

// ---------------------------------------------------------------------------------------------
// Surface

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
  // Counts live primaries, so that the destructor knows when the last one goes.
  ++adapter_->primaries;
}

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
  // A video-memory surface points into the heap block; any other surface gets a zeroed buffer of
  // pitch * height bytes of its own.
  if (heapOffset_) {
    data_ = adapter_->heap().At(*heapOffset_);
  } else {
    systemMemory_.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
    data_ = systemMemory_.data();
  }
  adapter_->surfaces.push_back(this);
}

Surface::~Surface() {
  // The overlay is hidden first so that shownOverlays never holds a destroyed surface. The
  // attached clipper and palette are released, and the heap block is freed.
  HideOverlay();
  if (clipper_) clipper_->Release();
  if (palette_) palette_->Release();
  if (heapOffset_) adapter_->heap().Free(*heapOffset_);
  Adapter::Remove(adapter_->surfaces, this);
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

const uint32_t* Surface::PaletteColours() const {
  int size = PaletteSizeOf(ddFormat_);
  if (size == 0) return nullptr;
  // Colours come from the surface's own palette if it has the right size, then from the hardware
  // palette if that size matches, then from the default palette. For example, a 16-colour surface
  // on a 256-colour display with no palette uses the 16-entry default.
  if (palette_ && palette_->size() == size) return palette_->colours();
  std::vector<uint32_t>& hardware = adapter_->hardwarePalette();
  if (static_cast<int>(hardware.size()) == size) return hardware.data();
  return FallbackPalette(size);
}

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

DWORD Surface::ReportedCaps() const {
  // DDSCAPS_VISIBLE is added only to an overlay that is currently shown.
  return caps_ | (kind_ == SurfaceKind::Overlay && overlay_.shown ? DDSCAPS_VISIBLE : 0);
}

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
  // The destination overlay key is reported only when one has been set.
  if (destOverlayKey_) {
    desc->dwFlags |= DDSD_CKDESTOVERLAY;
    desc->ddckCKDestOverlay = *destOverlayKey_;
  }
}

void Surface::HideOverlay() {
  // Hiding an overlay that is not shown does nothing, so the destructor and UpdateOverlay can both
  // call this.
  if (!overlay_.shown) return;
  overlay_.shown = false;
  Adapter::Remove(adapter_->shownOverlays, this);
}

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

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, void* event) {
  return Guarded([&]() -> HRESULT {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    if (Busy()) return DDERR_SURFACEBUSY;
    RECT area = rect ? *rect : Whole(width_, height_);
    // The area must be non-empty and lie wholly inside the surface.
    if (Empty(area) || !Inside(area, width_, height_)) return DDERR_INVALIDPARAMS;
    Describe(desc);
    // The byte offset of the area's first column, rounded down. For example, left 10 at 16 bits
    // gives 20 bytes, and left 3 at 4 bits gives 1 byte. With top 3 and pitch 1280, lpSurface lies
    // 3840 + 20 bytes into the data.
    size_t column = static_cast<size_t>(area.left) * static_cast<size_t>(format_.bitsPerPixel) / 8;
    desc->lpSurface = data_ + static_cast<size_t>(area.top) * static_cast<size_t>(pitch_) + column;
    // locked_ stays set until Unlock.
    locked_ = true;
    adapter_->Charge(0);
    return DD_OK;
  });
}

// The pointer argument is not checked. Unlocking the primary notes a screen change, because the
// caller may have written to the screen through the lock.
HRESULT Surface::Unlock(void* pointer) {
  return Guarded([&]() -> HRESULT {
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    adapter_->Charge(0);
    if (kind_ == SurfaceKind::Primary) NoteScreenChange();
    return DD_OK;
  });
}

HRESULT Surface::GetDC(HDC* dc) {
  return Guarded([&]() -> HRESULT {
    if (dc == nullptr) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    // GDI draws only on RGB and palette pictures.
    if (!(ddFormat_.dwFlags & DDPF_RGB) || (ddFormat_.dwFlags & DDPF_FOURCC)) {
      return DDERR_CANTCREATEDC;
    }
    if (Busy()) return DDERR_SURFACEBUSY;
    // While dcOut_ is set, DeviceContext may read and write pixels; ReleaseDC clears it.
    dcOut_ = true;
    *dc = &dc_;
    adapter_->Charge(0);
    return DD_OK;
  });
}

HRESULT Surface::ReleaseDC(HDC dc) {
  return Guarded([&]() -> HRESULT {
    if (!dcOut_) return DDERR_NODC;
    // Only the surface's own DC is accepted back.
    if (dc != &dc_) return DDERR_INVALIDPARAMS;
    dcOut_ = false;
    adapter_->Charge(0);
    return DD_OK;
  });
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  return Guarded([&]() -> HRESULT {
    constexpr DWORD kTypes =
        DDCKEY_DESTBLT | DDCKEY_DESTOVERLAY | DDCKEY_SRCBLT | DDCKEY_SRCOVERLAY;
    DWORD type = flags & kTypes;
    // Exactly one key type must be given, with DDCKEY_COLORSPACE as the only other flag allowed.
    if (type == 0 || (type & (type - 1)) != 0 || (flags & ~(kTypes | DDCKEY_COLORSPACE))) {
      return DDERR_INVALIDPARAMS;
    }
    // The overlay hardware keys on the destination only; the blitter has no colour keys.
    if (type != DDCKEY_DESTOVERLAY || !adapter_->profile().destColorKey) {
      return DDERR_NOCOLORKEYHW;
    }
    // Only the primary holds a destination overlay key, since UpdateOverlay reads the key from the
    // screen surface.
    if (kind_ != SurfaceKind::Primary) return DDERR_INVALIDPARAMS;  // overlays go to the screen
    if (key == nullptr) {
      destOverlayKey_.reset();
      return DD_OK;
    }
    DDCOLORKEY stored = *key;
    // A single-value key is stored as a range whose high value equals its low value.
    if (!(flags & DDCKEY_COLORSPACE)) stored.dwColorSpaceHighValue = stored.dwColorSpaceLowValue;
    destOverlayKey_ = stored;
    return DD_OK;
  });
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
  return Guarded([&]() -> HRESULT {
    // The clipper's list is searched before the cast. AddRef runs before Release, so setting the
    // same clipper again keeps its count unchanged.
    if (clipper && !Adapter::Contains(adapter_->clippers, clipper)) return DDERR_INVALIDOBJECT;
    Clipper* attached = static_cast<Clipper*>(clipper);
    if (attached) attached->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = attached;
    return DD_OK;
  });
}

HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
  return Guarded([&]() -> HRESULT {
    if (clipper == nullptr) return DDERR_INVALIDPARAMS;
    *clipper = clipper_;
    // The output is written even when no clipper is attached, which leaves the caller holding
    // null.
    if (clipper_ == nullptr) return DDERR_NOCLIPPERATTACHED;
    clipper_->AddRef();
    return DD_OK;
  });
}

HRESULT Surface::SetPalette(IDirectDrawPalette* palette) {
  return Guarded([&]() -> HRESULT {
    // Null is allowed and detaches. A non-null palette must be registered and match the surface's
    // palette size.
    if (palette && !Adapter::Contains(adapter_->palettes, palette)) return DDERR_INVALIDOBJECT;
    int size = PaletteSizeOf(ddFormat_);
    if (size == 0) return DDERR_NOTPALETTIZED;
    Palette* attached = static_cast<Palette*>(palette);
    if (attached && attached->size() != size) return DDERR_INVALIDPIXELFORMAT;
    if (kind_ == SurfaceKind::Primary) {
      // A primary's palette becomes the adapter's screen palette rather than the surface's own
      // palette_.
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
    // The primary reports the adapter's screen palette; any other surface reports its own. The
    // caller receives an added reference.
    Palette* attached = kind_ == SurfaceKind::Primary ? adapter_->screenPalette() : palette_;
    *palette = attached;
    if (attached == nullptr) return DDERR_NOPALETTEATTACHED;
    attached->AddRef();
    return DD_OK;
  });
}

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                     DDBLTFX* effects) {
  return Guarded([&]() -> HRESULT {
    constexpr DWORD kKnown =
        DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_DDFX | DDBLT_KEYDEST | DDBLT_KEYSRC | DDBLT_WAIT;
    // Unknown flags are refused first, then missing hardware, colour keys and effects, and only
    // after that the rectangles.
    if (flags & ~kKnown) return DDERR_INVALIDPARAMS;
    const Profile& profile = adapter_->profile();
    if (!profile.blt) return DDERR_NOBLTHW;
    if (flags & (DDBLT_KEYDEST | DDBLT_KEYSRC)) return DDERR_NOCOLORKEYHW;
    if (flags & DDBLT_DDFX) return DDERR_UNSUPPORTED;
    if (Busy()) return DDERR_SURFACEBUSY;

    RECT dest = destRect ? *destRect : Whole(width_, height_);
    if (Empty(dest) || !Reasonable(dest)) return DDERR_INVALIDRECT;
    // With a clipper the picture is cut to the surface and the clipper's window; without one it
    // must lie inside the surface.
    if (clipper_ == nullptr && !Inside(dest, width_, height_)) return DDERR_INVALIDRECT;
    // Returns an empty list when nothing of the destination can be seen; the blit then writes
    // nothing.
    const std::vector<RECT> parts = ClipRects(dest);
    Image target = Picture();
    // Modelled timing: the bytes written are those of the visible destination.
    uint64_t written = 0;
    for (const RECT& part : parts) written += RectBytes(part, format_.bitsPerPixel);
    // visible decides whether any pixels move and whether the source is charged.
    const bool visible = !parts.empty();

    if (flags & DDBLT_COLORFILL) {
      if (effects == nullptr) return DDERR_INVALIDPARAMS;
      if (!profile.bltColorFill) return DDERR_NOBLTHW;
      for (const RECT& part : parts) {
        // dwFillColor is passed straight to Fill as a pixel value in the surface's own format.
        if (!Fill(target, part, effects->dwFillColor)) return DDERR_GENERIC;
      }
      adapter_->Charge(written);
      if (visible && kind_ == SurfaceKind::Primary) NoteScreenChange();
      return DD_OK;
    }

    if (source == nullptr) return DDERR_INVALIDPARAMS;
    if (!Adapter::Contains(adapter_->surfaces, source)) return DDERR_INVALIDOBJECT;
    Surface* from = static_cast<Surface*>(source);
    // A surface may blit to itself, and its own busy state has already been checked above.
    if (from != this && from->Busy()) return DDERR_SURFACEBUSY;
    RECT src = sourceRect ? *sourceRect : Whole(from->width_, from->height_);
    if (Empty(src) || !Inside(src, from->width_, from->height_)) return DDERR_INVALIDRECT;
    // A stretch is any difference in width or height; for example, 100x50 into 200x100.
    bool stretch = (dest.right - dest.left) != (src.right - src.left) ||
                   (dest.bottom - dest.top) != (src.bottom - src.top);
    if (stretch && !profile.bltStretch) return DDERR_NOSTRETCHHW;
    if (!SamePixels(from->format_, format_) && !profile.bltColorConversion) {
      return DDERR_NOCOLORCONVHW;
    }
    if (visible) {
      Image picture = from->Picture();
      const RECT onSurface = Intersect(dest, Whole(width_, height_));
      // With no clipper the destination already lies inside the surface, so this case is the
      // single whole rectangle, blitted directly with the adapter's filter.
      if (parts.size() == 1 && Same(parts[0], onSurface)) {
        // Nothing covers the destination: straight onto the surface.
        if (!adapter::Blit(target, dest, picture, src, adapter_->Filter())) return DDERR_GENERIC;
      } else if (!BlitThroughClip(target, dest, picture, src, parts)) {
        return DDERR_GENERIC;
      }
      if (kind_ == SurfaceKind::Primary) NoteScreenChange();
    }
    // The source is read only when something is written.
    adapter_->Charge(visible ? written + RectBytes(src, from->format_.bitsPerPixel) : 0);
    return DD_OK;
  });
}

std::vector<RECT> Surface::ClipRects(const RECT& dest) const {
  const RECT onSurface = Intersect(dest, Whole(width_, height_));
  if (Empty(onSurface)) return {};
  // With no clipper, or one without a window, the whole on-surface part of the destination is
  // drawn.
  if (clipper_ == nullptr || clipper_->window() == 0) return {onSurface};
  // The clipper's window: the parts of it that can be seen (a window that is gone or hidden
  // shows nothing).
  std::vector<RECT> parts;
  for (const RECT& seen : platform::VisibleScreenRects(clipper_->window())) {
    RECT part = Intersect(onSurface, seen);
    if (!Empty(part)) parts.push_back(part);
  }
  return parts;
}

bool Surface::BlitThroughClip(Image& target, const RECT& dest, const Image& picture,
                              const RECT& src, const std::vector<RECT>& parts) {
  // The whole picture is stretched and converted into a staging picture of the destination's
  // size in the target's format, so that every part shows exactly what it would unclipped.
  const int width = dest.right - dest.left;
  // With a clipper, dest may reach outside the surface, but the staging picture still covers all
  // of dest, so each part is cut out at its own offset.
  const int height = dest.bottom - dest.top;
  Image staging = target;
  staging.width = width;
  staging.height = height;
  // The staging rows use 4-byte alignment; the staging picture keeps the target's format and
  // palette.
  staging.pitch = MinimumPitch(target.format, width, 4);
  if (staging.pitch <= 0) return false;
  std::vector<uint8_t> memory(static_cast<size_t>(staging.pitch) * static_cast<size_t>(height));
  staging.data = memory.data();
  if (!adapter::Blit(staging, {0, 0, width, height}, picture, src, adapter_->Filter())) {
    return false;
  }
  for (const RECT& part : parts) {
    // Each part is moved into staging coordinates; for example, part.left 130 with dest.left 100
    // reads staging column 30.
    RECT from{part.left - dest.left, part.top - dest.top, part.right - dest.left,
              part.bottom - dest.top};
    if (!adapter::Blit(target, part, staging, from, {})) return false;
  }
  return true;
}

HRESULT Surface::UpdateOverlay(RECT* sourceRect, IDirectDrawSurface* destination, RECT* destRect,
                               DWORD flags, DDOVERLAYFX* effects) {
  return Guarded([&]() -> HRESULT {
    if (kind_ != SurfaceKind::Overlay) return DDERR_NOTAOVERLAYSURFACE;
    bool show = flags & DDOVER_SHOW;
    bool hide = flags & DDOVER_HIDE;
    if (show && hide) return DDERR_INVALIDPARAMS;
    // Hiding needs none of the other parameters and succeeds even when the overlay is already
    // hidden.
    if (hide) {
      HideOverlay();
      adapter_->Charge(0);
      NoteScreenChange();
      return DD_OK;
    }
    if (destination == nullptr) return DDERR_INVALIDPARAMS;
    if (!Adapter::Contains(adapter_->surfaces, destination)) return DDERR_INVALIDOBJECT;
    Surface* screen = static_cast<Surface*>(destination);
    if (screen->kind_ != SurfaceKind::Primary) return DDERR_INVALIDPARAMS;
    const Profile& p = adapter_->profile();

    RECT src = sourceRect ? *sourceRect : Whole(width_, height_);
    RECT dest = destRect ? *destRect : Whole(screen->width_, screen->height_);
    if (Empty(src) || !Inside(src, width_, height_)) return DDERR_INVALIDRECT;
    if (Empty(dest) || !Inside(dest, screen->width_, screen->height_)) return DDERR_INVALIDRECT;
    // An alignment of 0 or 1 means no constraint. For example, with alignment 4, left 6 is
    // misaligned.
    auto misaligned = [](LONG value, uint32_t alignment) {
      return alignment > 1 && value % static_cast<LONG>(alignment) != 0;
    };
    if (misaligned(src.left, p.alignBoundarySource) ||
        misaligned(src.right - src.left, p.alignSizeSource) ||
        misaligned(dest.left, p.alignBoundaryDest) ||
        misaligned(dest.right - dest.left, p.alignSizeDest)) {
      return DDERR_XALIGN;
    }
    // The stretch factors in thousandths, truncated.
    int64_t sx = int64_t{dest.right - dest.left} * 1000 / (src.right - src.left);
    int64_t sy = int64_t{dest.bottom - dest.top} * 1000 / (src.bottom - src.top);
    if (!p.overlayStretch && (sx != 1000 || sy != 1000)) return DDERR_NOSTRETCHHW;
    // A minimum or maximum of 0 means that side has no limit.
    if (p.minOverlayStretch != 0 && (sx < p.minOverlayStretch || sy < p.minOverlayStretch)) {
      return DDERR_OUTOFCAPS;
    }
    if (p.maxOverlayStretch != 0 && (sx > p.maxOverlayStretch || sy > p.maxOverlayStretch)) {
      return DDERR_OUTOFCAPS;
    }

    bool keyed = false;
    DDCOLORKEY key;
    // The override key from effects takes precedence over the key stored on the primary.
    if (flags & DDOVER_KEYDESTOVERRIDE) {
      if (effects == nullptr) return DDERR_INVALIDPARAMS;
      if (!p.destColorKey) return DDERR_NOCOLORKEYHW;
      keyed = true;
      key = effects->dckDestColorkey;
    } else if (flags & DDOVER_KEYDEST) {
      if (!p.destColorKey) return DDERR_NOCOLORKEYHW;
      if (!screen->destOverlayKey_) return DDERR_NOCOLORKEY;
      keyed = true;
      key = *screen->destOverlayKey_;
    }
    // Only an overlay that is not yet shown counts against the profile's overlay limit.
    if (show && !overlay_.shown &&
        adapter_->shownOverlays.size() >= static_cast<size_t>(p.overlays)) {
      return DDERR_OUTOFCAPS;
    }

    // Position and key are stored even when neither show nor hide is given; the overlay keeps its
    // shown state.
    overlay_.source = src;
    overlay_.dest = dest;
    overlay_.keyed = keyed;
    overlay_.key = key;
    if (show && !overlay_.shown) {
      overlay_.shown = true;
      adapter_->shownOverlays.push_back(this);
    }
    adapter_->Charge(0);
    // The screen changes only when the overlay is shown.
    if (overlay_.shown) NoteScreenChange();
    return DD_OK;
  });
}

}  // namespace adapter
