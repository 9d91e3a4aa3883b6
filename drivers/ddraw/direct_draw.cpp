// The DirectDraw object of the emulated adapter: it creates surfaces, clippers and palettes as
// the profile allows and reports the adapter's capabilities.
#include <algorithm>

#include "ddraw/adapter.h"
#include "ddraw/objects.h"
#include "ddraw/objects_internal.h"

namespace adapter {

using namespace ddraw;

namespace {

// Packed 4:2:2 layouts share one U and V between two neighbouring pixels. For that reason
// CreateSurface refuses an odd width for them.
bool Packed422(const PixelFormat& format) {
  return format.layout == Layout::Yuy2 || format.layout == Layout::Uyvy ||
         format.layout == Layout::Yvyu;
}

// Membership is decided by SameFormat, so fields other than flags, bit count and masks or FourCC
// do not affect the match.
bool Listed(const std::vector<DDPIXELFORMAT>& list, const DDPIXELFORMAT& format) {
  return std::any_of(list.begin(), list.end(),
                     [&](const DDPIXELFORMAT& f) { return SameFormat(f, format); });
}

// Whether the adapter holds a surface of a kind in a format: DD_OK, or the refusal.
HRESULT CheckFormat(const Profile& profile, SurfaceKind kind, const DDPIXELFORMAT& format) {
  // dwSize must match exactly. The first type flag found decides, in the order FourCC, palette,
  // RGB, YUV. A format carrying both the FourCC and RGB flags is therefore judged only as FourCC.
  if (format.dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPIXELFORMAT;
  bool overlay = kind == SurfaceKind::Overlay;
  if (format.dwFlags & DDPF_FOURCC) {
    const auto& codes = overlay ? profile.overlayFourCC : profile.offscreenFourCC;
    bool listed = std::find(codes.begin(), codes.end(), format.dwFourCC) != codes.end();
    return listed ? DD_OK : DDERR_UNSUPPORTEDFORMAT;
  }
  if (format.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) {
    bool eight = format.dwFlags & DDPF_PALETTEINDEXED8;
    // Setting both palette flags makes the format malformed, not merely unsupported.
    if ((format.dwFlags & DDPF_PALETTEINDEXED8) && (format.dwFlags & DDPF_PALETTEINDEXED4)) {
      return DDERR_INVALIDPIXELFORMAT;
    }
    // The bit count must be 8 for PALETTEINDEXED8 and 4 for PALETTEINDEXED4.
    if (format.dwRGBBitCount != (eight ? 8u : 4u)) return DDERR_INVALIDPIXELFORMAT;
    // Palette surfaces exist only in the display's own palette mode, and never as overlays.
    if (overlay || PaletteSizeOf(format) != PaletteSizeOf(profile.displayFormat)) {
      return DDERR_UNSUPPORTEDFORMAT;
    }
    return DD_OK;
  }
  if (format.dwFlags & DDPF_RGB) {
    if (!ValidMasks(format)) return DDERR_INVALIDPIXELFORMAT;
    // An overlay accepts only RGB formats on the overlay list. The display's own format qualifies
    // only if it is listed there as well.
    if (overlay) return Listed(profile.overlayRgb, format) ? DD_OK : DDERR_UNSUPPORTEDFORMAT;
    if (SameFormat(format, profile.displayFormat) || Listed(profile.offscreenRgb, format)) {
      return DD_OK;
    }
    return DDERR_UNSUPPORTEDFORMAT;
  }
  if (format.dwFlags & DDPF_YUV) {
    // Well formed or not, the adapter holds no YUV layout given by masks.
    return ValidMasks(format) ? DDERR_UNSUPPORTEDFORMAT : DDERR_INVALIDPIXELFORMAT;
  }
  // A format with none of the type flags is malformed.
  return DDERR_INVALIDPIXELFORMAT;
}

// This is the largest width or height accepted. At 4 bytes per pixel, 8192×8192 comes to 256 MiB,
// well under the 1 GiB limit for system memory.
constexpr int kMaxSurfaceSide = 8192;

class DirectDraw final : public IDirectDraw {
 public:
  explicit DirectDraw(std::shared_ptr<Adapter> adapter) : adapter_(std::move(adapter)) {}

  DWORD AddRef() override { return AddRefOf(refs_); }
  DWORD Release() override {
    return ReleaseOf(refs_, [this] { delete this; });
  }

  // *surface is cleared before anything else, so every later failure leaves it null. The checks
  // then run in order: parameters, cooperative level, caps, kind, size, format, memory. The
  // Surface is built only after any memory has been reserved.
  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, void* outer) override {
    return Guarded([&]() -> HRESULT {
      if (surface == nullptr) return DDERR_INVALIDPARAMS;
      *surface = nullptr;
      if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || outer != nullptr) {
        return DDERR_INVALIDPARAMS;
      }
      if (cooperativeLevel_ == 0) return DDERR_NOCOOPERATIVELEVELSET;
      if (!(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
      if (desc->dwFlags & DDSD_PITCH) return DDERR_INVALIDPARAMS;  // no memory of the caller's
      const Profile& profile = adapter_->profile();
      DWORD caps = desc->ddsCaps.dwCaps;
      constexpr DWORD kKinds = DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_OVERLAY;
      constexpr DWORD kAllowed =
          kKinds | DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY | DDSCAPS_WRITEONLY;
      DWORD kindBits = caps & kKinds;
      // kindBits & (kindBits - 1) clears the lowest set bit, so it is zero only when exactly one
      // kind is set. For example, PRIMARY|OVERLAY leaves a nonzero result and is refused. Any cap
      // bit outside kAllowed is refused as well.
      if (kindBits == 0 || (kindBits & (kindBits - 1)) != 0 || (caps & ~kAllowed)) {
        return DDERR_INVALIDCAPS;
      }
      bool video = caps & DDSCAPS_VIDEOMEMORY;
      bool system = caps & DDSCAPS_SYSTEMMEMORY;
      if (video && system) return DDERR_INVALIDCAPS;

      // The primary accepts no size or format, and this path makes no heap allocation for it.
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
        // Overlays are placed in video memory even without DDSCAPS_VIDEOMEMORY. They therefore
        // take heap space and use the profile's stride alignment.
        video = true;  // overlays live in video memory
      }
      if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
          desc->dwWidth == 0 || desc->dwHeight == 0) {
        return DDERR_INVALIDPARAMS;
      }
      if (desc->dwWidth > kMaxSurfaceSide) return DDERR_TOOBIGWIDTH;
      if (desc->dwHeight > kMaxSurfaceSide) return DDERR_TOOBIGHEIGHT;
      DDPIXELFORMAT format = profile.displayFormat;
      // Without DDSD_PIXELFORMAT the surface takes the display's format.
      if (desc->dwFlags & DDSD_PIXELFORMAT) format = desc->ddpfPixelFormat;
      if (HRESULT check = CheckFormat(profile, kind, format); check != DD_OK) return check;
      PixelFormat pixels = PixelFormat::From(format);
      if (pixels.layout == Layout::Unsupported) return DDERR_UNSUPPORTEDFORMAT;
      int width = static_cast<int>(desc->dwWidth);
      int height = static_cast<int>(desc->dwHeight);
      if (Packed422(pixels) && width % 2 != 0) return DDERR_INVALIDPARAMS;

      // Video memory rows are aligned to alignStride, raised to at least 1 when the profile gives
      // 0. System memory rows are aligned to 4.
      int alignment = video ? std::max<int>(1, static_cast<int>(profile.alignStride)) : 4;
      int pitch = MinimumPitch(pixels, width, alignment);
      // The product is taken in 64 bits, so a large pitch times height cannot wrap before the size
      // checks below.
      uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
      if (pitch <= 0) return DDERR_INVALIDPIXELFORMAT;
      std::optional<uint32_t> offset;
      if (video) {
        // A size larger than the whole heap is refused outright. Blocks start on at least an
        // 8-byte boundary, or on alignStride when that is larger. An empty result from Allocate
        // means the heap has no room.
        if (bytes > adapter_->heap().Size()) return DDERR_OUTOFVIDEOMEMORY;
        offset = adapter_->heap().Allocate(static_cast<uint32_t>(bytes),
                                           std::max<uint32_t>(8, profile.alignStride));
        if (!offset) return DDERR_OUTOFVIDEOMEMORY;
      } else if (bytes > (uint64_t{1} << 30)) {
        return DDERR_OUTOFMEMORY;
      }
      // The surface keeps only its kind, WRITEONLY if requested, the memory it actually got, and
      // PALETTE for palette formats.
      DWORD kept = kindBits | (caps & DDSCAPS_WRITEONLY) |
                   (video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY) |
                   (PaletteSizeOf(format) ? DDSCAPS_PALETTE : 0);
      // If construction throws, the heap block is freed before the exception is rethrown, so the
      // reservation is not lost.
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

  // Clippers take no flags and do not support aggregation.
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
      // Exactly one of 4BIT and 8BIT must be set, and entries is required. 8BIT gives 256 entries
      // and 4BIT gives 16.
      bool four = flags & DDPCAPS_4BIT;
      bool eight = flags & DDPCAPS_8BIT;
      if (four == eight || entries == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
      *palette = new Palette(adapter_, eight ? 256 : 16, entries);
      return DD_OK;
    });
  }

  HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override {
    return Guarded([&]() -> HRESULT {
      // Either pointer may be null, but not both. Each pointer given must carry dwSize equal to
      // sizeof(DDCAPS).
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
      // Only normal windowed mode is accepted: exclusive or full-screen requests are unsupported,
      // and DDSCL_NORMAL is required. The stored flags are what CreateSurface checks for being
      // nonzero.
      if (flags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) return DDERR_UNSUPPORTED;
      if (!(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
      cooperativeLevel_ = flags;
      window_ = window;
      return DD_OK;
    });
  }

 private:
  // The destructor is private, so the object is destroyed only through Release's callback.
  ~DirectDraw() = default;

  // The whole struct is zeroed first, so any field not set below reads 0. Overlay cap bits and
  // stretch limits are filled in only when the profile has overlays.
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
      caps->dwPalCaps = (p.DisplayBits() == 8 ? DDPCAPS_8BIT : DDPCAPS_4BIT) |
                        DDPCAPS_PRIMARYSURFACE | (p.DisplayBits() == 8 ? DDPCAPS_ALLOW256 : 0);
    }
    caps->dwCaps = bits;
    VideoHeap& heap = adapter_->heap();
    // The total excludes the framebuffer's bytes, while the free count comes straight from the
    // heap.
    caps->dwVidMemTotal = heap.Size() - adapter_->framebufferBytes();
    caps->dwVidMemFree = heap.FreeBytes();
    caps->dwMaxVisibleOverlays = static_cast<DWORD>(p.overlays);
    caps->dwCurrVisibleOverlays = static_cast<DWORD>(adapter_->shownOverlays.size());
    // The FourCC count merges the offscreen and overlay lists without duplicates. For example,
    // offscreen {YUY2, UYVY} plus overlay {YUY2} gives 2.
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
      // Without stretch support both limits are 1000, which in thousandths is a factor of exactly
      // 1.
      caps->dwMinOverlayStretch = p.overlayStretch ? p.minOverlayStretch : 1000;
      caps->dwMaxOverlayStretch = p.overlayStretch ? p.maxOverlayStretch : 1000;
    }
  }

  // The emulation layer: plain blits in system memory, nothing else.
  void FillEmulationCaps(DDCAPS* caps) {
    // Only the palette bit here depends on the profile; the rest is fixed.
    const Profile& p = adapter_->profile();
    *caps = DDCAPS{};
    caps->dwSize = sizeof(DDCAPS);
    caps->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL |
                   (p.PaletteDisplay() ? DDCAPS_PALETTE : 0);
    caps->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY;
  }

  std::shared_ptr<Adapter> adapter_;
  // The count starts at 1 for the reference that its creator receives.
  DWORD refs_ = 1;
  // This stays 0 until SetCooperativeLevel succeeds, and CreateSurface refuses to create surfaces
  // while it is 0.
  DWORD cooperativeLevel_ = 0;
  HWND window_ = 0;
};

}  // namespace

// The caller receives the object holding one reference. The adapter pointer is shared with every
// surface, clipper and palette it creates.
IDirectDraw* NewDirectDraw(std::shared_ptr<Adapter> adapter) {
  return new DirectDraw(std::move(adapter));
}

}  // namespace adapter
