/*
 * Shows decoded pictures on the screen through one of three DirectDraw routes chosen by the
 * surface type: an off-screen surface blitted into the window's rectangle, an overlay surface
 * shown where the primary surface holds the key colour, or pictures copied straight into the
 * visible parts of the primary surface. Create parses the type, then makes DirectDraw, the primary
 * surface, a palette for 8-bit formats, a clipper and the surface. If the host can tell, it also
 * checks that the memory to be written lies in one piece. SetWindow, Present and Hide share the
 * window handle, the overlay state and the scaler under the presenting mutex. Present asks the
 * host for the window's rectangle on every call and converts with swscale into the output's
 * format.
 */
#include "vovozozu/video_output.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/surface_types.h"
#include "platform/abi/ddraw.h"
#include "platform/abi/ddraw_results.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vovozozu {

using namespace ddraw;

namespace {

// The overlay shows where the screen holds this colour (GDI 0x00BBGGRR: magenta).
constexpr uint32_t kKeyColour = 0x00FF00FF;
constexpr uint32_t kBlack = 0;
// The most rectangles a window is seen in that the primary output copies.
constexpr int kMaxVisibleRects = 64;

// Maps a DirectDraw pixel format to an swscale format, or AV_PIX_FMT_NONE, which Create turns into
// its cannot-create error. FourCC formats must be one of the packed 4:2:2 layouts, and RGB formats
// must match the masks exactly.
AVPixelFormat FormatOf(const DDPIXELFORMAT& f) {
  if ((f.dwFlags & DDPF_FOURCC) != 0) {
    if (f.dwFourCC == MakeFourCC('Y', 'U', 'Y', '2') ||
        f.dwFourCC == MakeFourCC('Y', 'U', 'Y', 'V'))
      return AV_PIX_FMT_YUYV422;
    if (f.dwFourCC == MakeFourCC('U', 'Y', 'V', 'Y')) return AV_PIX_FMT_UYVY422;
    if (f.dwFourCC == MakeFourCC('Y', 'V', 'Y', 'U')) return AV_PIX_FMT_YVYU422;
    return AV_PIX_FMT_NONE;
  }
  if ((f.dwFlags & DDPF_PALETTEINDEXED8) != 0) return AV_PIX_FMT_RGB8;  // a 3-3-2 palette
  if ((f.dwFlags & DDPF_RGB) == 0) return AV_PIX_FMT_NONE;
  const DWORD r = f.dwRBitMask, g = f.dwGBitMask, b = f.dwBBitMask;
  // The masks describe a pixel read as a little-endian integer, so red in the top byte of a 24-bit
  // pixel (0xFF0000) means the bytes lie blue, green, red in memory, which is BGR24.
  switch (f.dwRGBBitCount) {
    case 16:
      if (r == 0xF800 && g == 0x07E0 && b == 0x001F) return AV_PIX_FMT_RGB565LE;
      if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return AV_PIX_FMT_RGB555LE;
      if (r == 0x001F && g == 0x07E0 && b == 0xF800) return AV_PIX_FMT_BGR565LE;
      break;
    case 24:
      if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return AV_PIX_FMT_BGR24;
      if (r == 0xFF && g == 0xFF00 && b == 0xFF0000) return AV_PIX_FMT_RGB24;
      break;
    case 32:
      if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return AV_PIX_FMT_BGR0;
      if (r == 0xFF && g == 0xFF00 && b == 0xFF0000) return AV_PIX_FMT_RGB0;
      break;
    default:
      break;
  }
  return AV_PIX_FMT_NONE;
}

// Used only for the primary output's rows; the default of 2 covers 16-bit RGB and the packed 4:2:2
// formats.
int BytesPerPixel(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_RGB8:
      return 1;
    case AV_PIX_FMT_BGR24:
    case AV_PIX_FMT_RGB24:
      return 3;
    case AV_PIX_FMT_BGR0:
    case AV_PIX_FMT_RGB0:
      return 4;
    default:
      return 2;
  }
}

// Compares the kind flags first, then either the FourCC or the bit count and the three colour
// masks; other flags and the alpha mask are not compared.
bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
  constexpr DWORD kKindFlags = DDPF_FOURCC | DDPF_RGB | DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4;
  if ((a.dwFlags & kKindFlags) != (b.dwFlags & kKindFlags)) return false;
  if ((a.dwFlags & DDPF_FOURCC) != 0) return a.dwFourCC == b.dwFourCC;
  return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask &&
         a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask;
}

// The value of a GDI colour in an RGB format of the screen: each channel scaled to its mask.
DWORD PixelValue(const DDPIXELFORMAT& format, uint32_t colour) {
  // shift finds the mask's lowest set bit and top is the channel's largest value; adding 127
  // rounds. For red in 0xF800: shift 11, top 31, and 255 gives (7905+127)/255 = 31, so 0xF800. A
  // zero mask returns before the loop, which would otherwise not end.
  const auto channel = [](DWORD mask, uint32_t value) -> DWORD {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const DWORD top = mask >> shift;
    return ((value * top + 127) / 255) << shift & mask;
  };
  // A GDI colour holds red in its low byte, so magenta in a 5-6-5 screen becomes 0xF800 | 0x001F =
  // 0xF81F.
  return channel(format.dwRBitMask, colour & 0xFF) |
         channel(format.dwGBitMask, (colour >> 8) & 0xFF) |
         channel(format.dwBBitMask, (colour >> 16) & 0xFF);
}

// The colours of AV_PIX_FMT_RGB8: three bits of red, three of green, two of blue.
std::vector<uint32_t> ThreeThreeTwoPalette() {
  // Index bits are rrrgggbb, each field scaled to 0..255: red 3 gives 3*255/7 = 109, and blue 2
  // gives 170. Each entry is packed red, green, blue from the low byte, with the top byte zero.
  std::vector<uint32_t> entries(256);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t red = ((i >> 5) & 7) * 255 / 7;
    const uint32_t green = ((i >> 2) & 7) * 255 / 7;
    const uint32_t blue = (i & 3) * 255 / 3;
    entries[i] = red | green << 8 | blue << 16;
  }
  return entries;
}

// Sets the pointer to null after Release, so a second call on the same field does nothing.
template <typename T>
void ReleaseObject(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

struct VideoOutput::Impl {
  const VidprobeModuleHost* host = nullptr;
  OutputKind kind = OutputKind::Offscreen;
  IDirectDraw* directDraw = nullptr;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawSurface* surface = nullptr;  // the off-screen surface or the overlay
  IDirectDrawClipper* clipper = nullptr;
  IDirectDrawPalette* palette = nullptr;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0, height = 0;  // the surface's size (the picture's, even for 4:2:2)
  DWORD keyValue = 0;
  std::atomic<uintptr_t> window{0};
  std::mutex presenting;  // Present and Hide, one at a time
  // overlayShown and overlayRect remember the last placement and its outcome, so PlaceOverlay does
  // not try again until the window's rectangle changes or SetWindow clears overlayRect.
  bool overlayShown = false;
  RECT overlayRect{};
  SwsContext* scaler = nullptr;
  // Reused between frames; WriteScreen resizes it to the window's size each time.
  std::vector<uint8_t> screenPicture;  // the primary output's picture, the window's size

  // Hides the overlay while the primary still exists, and detaches the clipper and palettes before
  // releasing. The palette is detached from the primary only for primary output, because only that
  // kind sets it there. Release goes in reverse order of creation.
  ~Impl() {
    sws_freeContext(scaler);
    if (surface != nullptr && kind == OutputKind::Overlay && overlayShown)
      surface->UpdateOverlay(nullptr, primary, nullptr, DDOVER_HIDE, nullptr);
    if (primary != nullptr && clipper != nullptr) primary->SetClipper(nullptr);
    if (primary != nullptr && palette != nullptr && kind == OutputKind::Primary)
      primary->SetPalette(nullptr);
    if (surface != nullptr && palette != nullptr) surface->SetPalette(nullptr);
    ReleaseObject(palette);
    ReleaseObject(clipper);
    ReleaseObject(surface);
    ReleaseObject(primary);
    ReleaseObject(directDraw);
  }

  // False when no window is set, when the host cannot find the window, or when its rectangle is
  // empty; Present then draws nothing.
  bool WindowRect(RECT* rect) const {
    VidprobeRect found{};
    const uintptr_t shown = window.load();
    if (shown == 0 || host->screenWindowRect(shown, &found) == 0) return false;
    *rect = {found.left, found.top, found.right, found.bottom};
    return rect->right > rect->left && rect->bottom > rect->top;
  }

  // Converts the frame into a picture of width x height in the output's format at pixels.
  bool Convert(const AVFrame& frame, uint8_t* pixels, int pitch, int toWidth, int toHeight) {
    // The cached context is reused while the sizes and formats stay the same, so a new one is made
    // only when the frame's format or the target size changes. All output formats are packed, so
    // one destination plane is enough.
    scaler = sws_getCachedContext(scaler, frame.width, frame.height,
                                  static_cast<AVPixelFormat>(frame.format), toWidth, toHeight,
                                  format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return false;
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    return sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, pitches) > 0;
  }

  // Locks the whole surface and converts to the surface's size, which for an odd-width 4:2:2
  // picture is one pixel wider than the frame. The surface is unlocked whatever the conversion
  // gives.
  bool WriteSurface(const AVFrame& frame) {
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK)
      return false;
    const bool converted =
        Convert(frame, static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, width, height);
    surface->Unlock(nullptr);
    return converted;
  }

  // The overlay goes over the window's area; the area gets the key colour so that it shows. It is
  // stretched to the window when the hardware can stretch that far; otherwise it keeps its own
  // size in the middle of the window and shows where the window's key colour is. A place is tried
  // once: the answer stands until the window moves.
  bool PlaceOverlay(const RECT& place) {
    // An unchanged rectangle returns the earlier result without calling UpdateOverlay, so a failed
    // placement is not retried on every frame.
    if (std::memcmp(&place, &overlayRect, sizeof(RECT)) == 0) return overlayShown;
    overlayRect = place;
    overlayShown = false;
    // Example: a window of 0,0,800,600 and a 352x288 surface give left 224 and top 156, so the
    // rectangle is 224,156,576,444. A window smaller than the surface makes these negative, and
    // the clamp puts the rectangle at the screen's edge.
    const int left = (place.left + place.right - width) / 2;
    const int top = (place.top + place.bottom - height) / 2;
    const RECT centred{std::max(0, left), std::max(0, top), std::max(0, left) + width,
                       std::max(0, top) + height};
    // The first try stretches the overlay to the whole window and the second shows it at its own
    // size. If both are refused, the window is filled black and the result is false.
    for (RECT dest : {place, centred}) {
      RECT source{0, 0, width, height};
      RECT shown = dest;
      if (surface->UpdateOverlay(&source, primary, &shown, DDOVER_SHOW | DDOVER_KEYDEST, nullptr) !=
          DD_OK)
        continue;
      // The window black, and the key colour where the overlay lies over it.
      Fill(place, 0);
      // The key colour goes only where the window and the overlay overlap: the whole window when
      // stretched, the centred rectangle otherwise. Black is filled first, so the rest stays
      // black.
      Fill({std::max(place.left, dest.left), std::max(place.top, dest.top),
            std::min(place.right, dest.right), std::min(place.bottom, dest.bottom)},
           keyValue);
      overlayShown = true;
      return true;
    }
    Fill(place, 0);
    return false;
  }

  // An empty or inverted rectangle is skipped. The fill goes through the primary, which for the
  // overlay has the window's clipper attached.
  void Fill(RECT area, DWORD colour) {
    if (area.left >= area.right || area.top >= area.bottom) return;
    DDBLTFX fill;
    fill.dwSize = sizeof(fill);
    fill.dwFillColor = colour;
    primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill);
  }

  // Writes the picture, stretched to the window, into the screen where the window can be seen.
  bool WriteScreen(const AVFrame& frame, const RECT& place) {
    // Converts the whole picture at the window's size into tightly packed rows before locking, so
    // the primary stays locked only while copying. Then each visible rectangle, cut to the window
    // and the screen, is copied row by row. A visible left of 150 in a window at 100 reads from
    // (150-100)*pixelBytes into the row.
    const int placeWidth = place.right - place.left;
    const int placeHeight = place.bottom - place.top;
    const int pixelBytes = BytesPerPixel(format);
    const size_t rowBytes = static_cast<size_t>(placeWidth) * static_cast<size_t>(pixelBytes);
    screenPicture.resize(rowBytes * static_cast<size_t>(placeHeight));
    if (!Convert(frame, screenPicture.data(), static_cast<int>(rowBytes), placeWidth, placeHeight))
      return false;
    VidprobeRect visible[kMaxVisibleRects];
    // The count is clamped so that extra rectangles from the host cannot overrun visible; a
    // negative count copies nothing.
    const int32_t count = std::min(
        host->visibleScreenRects(window.load(), visible, kMaxVisibleRects), kMaxVisibleRects);
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    if (primary->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK)
      return false;
    auto* screen = static_cast<uint8_t*>(desc.lpSurface);
    for (int32_t i = 0; i < count; ++i) {
      const int left = std::max({visible[i].left, place.left, 0});
      const int right =
          std::min({visible[i].right, place.right, static_cast<int32_t>(desc.dwWidth)});
      const int top = std::max({visible[i].top, place.top, 0});
      const int bottom =
          std::min({visible[i].bottom, place.bottom, static_cast<int32_t>(desc.dwHeight)});
      if (left >= right || top >= bottom) continue;
      for (int y = top; y < bottom; ++y) {
        std::memcpy(screen + static_cast<ptrdiff_t>(y) * desc.lPitch + left * pixelBytes,
                    screenPicture.data() + static_cast<size_t>(y - place.top) * rowBytes +
                        static_cast<size_t>(left - place.left) * pixelBytes,
                    static_cast<size_t>(right - left) * pixelBytes);
      }
    }
    primary->Unlock(nullptr);
    return true;
  }
};

VideoOutput::VideoOutput() : impl_(std::make_unique<Impl>()) {}
VideoOutput::~VideoOutput() = default;

// Returns 0 and fills out, or the error code of the first step that fails; the unfinished output
// is then destroyed, and Impl's destructor frees what was made.
uint32_t VideoOutput::Create(const VidprobeModuleHost& host, std::string_view typeName, int width,
                             int height, std::unique_ptr<VideoOutput>* out) {
  out->reset();
  DDSURFACEDESC type;
  if (typeName.empty() || !engine::ParseSurfaceTypeGrammar(typeName, false, &type))
    return code::kInitFailed;
  std::unique_ptr<VideoOutput> output(new VideoOutput);
  Impl& impl = *output->impl_;
  impl.host = &host;
  const DWORD kind = engine::SurfaceKind(type);
  impl.kind = kind == DDSCAPS_OVERLAY          ? OutputKind::Overlay
              : kind == DDSCAPS_PRIMARYSURFACE ? OutputKind::Primary
                                               : OutputKind::Offscreen;
  // The error reported when a surface or palette of the requested kind cannot be made.
  const uint32_t cannotCreate = impl.kind == OutputKind::Overlay   ? code::kCannotCreateOverlay
                                : impl.kind == OutputKind::Primary ? code::kNoValidPrimaryFormat
                                                                   : code::kCannotCreateOffscreen;

  void* object = nullptr;
  if (host.directDrawCreate(nullptr, &object, nullptr) != DD_OK || object == nullptr)
    return code::kCannotCreateDirectDraw;
  impl.directDraw = static_cast<IDirectDraw*>(object);
  impl.directDraw->SetCooperativeLevel(0, DDSCL_NORMAL);
  DDSURFACEDESC primaryDesc;
  primaryDesc.dwSize = sizeof(primaryDesc);
  primaryDesc.dwFlags = DDSD_CAPS;
  primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  // Reset to null so that the destructor does not release a pointer the failed call left behind.
  if (impl.directDraw->CreateSurface(&primaryDesc, &impl.primary, nullptr) != DD_OK) {
    impl.primary = nullptr;
    return code::kCannotCreatePrimary;
  }
  DDPIXELFORMAT screenFormat;
  screenFormat.dwSize = sizeof(screenFormat);
  // The screen's format is needed to check the primary output's type and to compute the overlay's
  // key value.
  impl.primary->GetPixelFormat(&screenFormat);

  impl.format = FormatOf(type.ddpfPixelFormat);
  if (impl.format == AV_PIX_FMT_NONE) return cannotCreate;
  const bool palette = impl.format == AV_PIX_FMT_RGB8;
  if (palette) {
    const std::vector<uint32_t> entries = ThreeThreeTwoPalette();
    if (impl.directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries.data(),
                                       &impl.palette, nullptr) != DD_OK) {
      impl.palette = nullptr;
      return cannotCreate;
    }
  }

  // These defaults hold for primary output; the other kinds replace them with the errors of their
  // own surface.
  uint32_t fragmented = code::kPrimaryFragmented;
  uint32_t cannotLock = code::kCannotLockPrimary;
  IDirectDrawSurface* written = impl.primary;
  if (impl.kind == OutputKind::Primary) {
    if (!SameFormat(type.ddpfPixelFormat, screenFormat)) return code::kNoValidPrimaryFormat;
    if (palette && impl.primary->SetPalette(impl.palette) != DD_OK) return cannotCreate;
  } else {
    if (impl.directDraw->CreateClipper(0, &impl.clipper, nullptr) != DD_OK) {
      impl.clipper = nullptr;
      return code::kCannotCreateClipper;
    }
    // The clipper gets its window in SetWindow, which keeps blits and fills inside the window's
    // visible parts.
    if (impl.primary->SetClipper(impl.clipper) != DD_OK) return code::kCannotAttachClipper;
    // 4:2:2 pictures come in pairs of pixels.
    impl.width = (impl.format == AV_PIX_FMT_YUYV422 || impl.format == AV_PIX_FMT_UYVY422 ||
                  impl.format == AV_PIX_FMT_YVYU422)
                     ? (width + 1) & ~1
                     : width;
    impl.height = height;
    DDSURFACEDESC request = type;
    request.dwSize = sizeof(request);
    request.dwFlags |= DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    request.dwWidth = static_cast<DWORD>(impl.width);
    request.dwHeight = static_cast<DWORD>(impl.height);
    if (impl.directDraw->CreateSurface(&request, &impl.surface, nullptr) != DD_OK) {
      impl.surface = nullptr;
      return cannotCreate;
    }
    if (palette && impl.surface->SetPalette(impl.palette) != DD_OK) return cannotCreate;
    if (impl.kind == OutputKind::Overlay) {
      impl.keyValue = PixelValue(screenFormat, kKeyColour);
      DDCOLORKEY key;
      key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = impl.keyValue;
      // With a destination key on the primary, the overlay shows only where primary pixels equal
      // keyValue.
      if (impl.primary->SetColorKey(DDCKEY_DESTOVERLAY, &key) != DD_OK)
        return code::kCannotCreateOverlay;
      fragmented = code::kDciFragmented;
    } else {
      fragmented = code::kOffscreenFragmented;
    }
    cannotLock = code::kCannotLockOffscreen;
    written = impl.surface;
  }

  // The decoder writes the surface's memory as one block: it must lie in one piece.
  DDSURFACEDESC locked;
  locked.dwSize = sizeof(locked);
  // The lock gives the address and pitch. The size is pitch times height, with a negative pitch
  // counted as zero. Without the host's function, or when it fails, the memory is taken as being
  // in one piece; only a known split fails.
  if (written->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) != DD_OK) return cannotLock;
  uint64_t physical = 0;
  int contiguous = 1;
  const size_t bytes = static_cast<size_t>(std::max<LONG>(locked.lPitch, 0)) * locked.dwHeight;
  const bool known = host.displayMemoryInfo != nullptr &&
                     host.displayMemoryInfo(locked.lpSurface, bytes, &physical, &contiguous) != 0;
  written->Unlock(nullptr);
  if (known && contiguous == 0) return fragmented;

  *out = std::move(output);
  return 0;
}

OutputKind VideoOutput::kind() const {
  return impl_->kind;
}

AVPixelFormat VideoOutput::PixelFormat() const {
  return impl_->format;
}

// The colour the window should be painted: the key colour, so that the overlay shows through, or
// black.
uint32_t VideoOutput::WindowBackground() const {
  return impl_->kind == OutputKind::Overlay ? kKeyColour : kBlack;
}

bool VideoOutput::ScreenSize(int* width, int* height) const {
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  if (impl_->primary->GetSurfaceDesc(&desc) != DD_OK) return false;
  *width = static_cast<int>(desc.dwWidth);
  *height = static_cast<int>(desc.dwHeight);
  return true;
}

// Clearing overlayRect makes the next Present place the overlay again for the new window. A zero
// window also clears overlayShown, but the overlay is hidden only by Hide. Primary output has no
// clipper and relies on the host's visible rectangles instead.
bool VideoOutput::SetWindow(uintptr_t window) {
  Impl& impl = *impl_;
  std::lock_guard<std::mutex> lock(impl.presenting);
  impl.window.store(window);
  impl.overlayShown = impl.overlayShown && window != 0;
  impl.overlayRect = {};
  if (impl.clipper != nullptr && impl.clipper->SetHWnd(0, window) != DD_OK) return false;
  return true;
}

// With no usable window this returns true: skipping the frame is not an error.
bool VideoOutput::Present(const AVFrame& frame) {
  Impl& impl = *impl_;
  std::lock_guard<std::mutex> lock(impl.presenting);
  RECT place;
  if (!impl.WindowRect(&place)) return true;  // no window to show it in: nothing to do
  switch (impl.kind) {
    case OutputKind::Primary:
      return impl.WriteScreen(frame, place);
    case OutputKind::Offscreen: {
      if (!impl.WriteSurface(frame)) return false;
      RECT source{0, 0, impl.width, impl.height};
      return impl.primary->Blt(&place, impl.surface, &source, DDBLT_WAIT, nullptr) == DD_OK;
    }
    case OutputKind::Overlay:
      return impl.WriteSurface(frame) && impl.PlaceOverlay(place);
  }
  return false;
}

// Only a shown overlay needs hiding; the other kinds leave what they last drew on the screen.
void VideoOutput::Hide() {
  Impl& impl = *impl_;
  std::lock_guard<std::mutex> lock(impl.presenting);
  if (impl.kind == OutputKind::Overlay && impl.overlayShown) {
    impl.surface->UpdateOverlay(nullptr, impl.primary, nullptr, DDOVER_HIDE, nullptr);
    impl.overlayShown = false;
  }
}

}  // namespace vovozozu
