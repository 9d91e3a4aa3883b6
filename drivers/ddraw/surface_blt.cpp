// Surface::Blt: colour fills and blits through the adapter's blitter, clipped to the clipper's
// window.
#include "ddraw/objects.h"
#include "ddraw/objects_internal.h"
#include "platform/window_system.h"

namespace adapter {

using namespace ddraw;

namespace {

// Coordinates beyond this are refused: no screen or surface comes near them.
constexpr LONG kFarAway = 1 << 20;

bool Reasonable(const RECT& r) {
  for (LONG v : {r.left, r.top, r.right, r.bottom}) {
    if (v < -kFarAway || v > kFarAway) return false;
  }
  return true;
}

// The bytes a rectangle of a picture holds, for the cost of modelled timing.
uint64_t RectBytes(const RECT& r, int bitsPerPixel) {
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  uint64_t row =
      (static_cast<uint64_t>(r.right - r.left) * static_cast<uint64_t>(bitsPerPixel) + 7) / 8;
  return row * static_cast<uint64_t>(r.bottom - r.top);
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SamePixels(const PixelFormat& a, const PixelFormat& b) {
  if (a.layout != b.layout || a.bitsPerPixel != b.bitsPerPixel) return false;
  if (a.layout != Layout::Rgb) return true;
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                     DDBLTFX* effects) {
  return Guarded([&]() -> HRESULT {
    constexpr DWORD kKnown =
        DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_DDFX | DDBLT_KEYDEST | DDBLT_KEYSRC | DDBLT_WAIT;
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
    const std::vector<RECT> parts = ClipRects(dest);
    Image target = Picture();
    // Modelled timing: the bytes written are those of the visible destination.
    uint64_t written = 0;
    for (const RECT& part : parts) written += RectBytes(part, format_.bitsPerPixel);
    const bool visible = !parts.empty();

    if (flags & DDBLT_COLORFILL) {
      if (effects == nullptr) return DDERR_INVALIDPARAMS;
      if (!profile.bltColorFill) return DDERR_NOBLTHW;
      for (const RECT& part : parts) {
        if (!Fill(target, part, effects->dwFillColor)) return DDERR_GENERIC;
      }
      adapter_->Charge(written);
      if (visible && OnScreen()) NoteScreenChange();
      return DD_OK;
    }

    if (source == nullptr) return DDERR_INVALIDPARAMS;
    if (!Adapter::Contains(adapter_->surfaces, source)) return DDERR_INVALIDOBJECT;
    Surface* from = static_cast<Surface*>(source);
    if (from != this && from->Busy()) return DDERR_SURFACEBUSY;
    RECT src = sourceRect ? *sourceRect : Whole(from->width_, from->height_);
    if (Empty(src) || !Inside(src, from->width_, from->height_)) return DDERR_INVALIDRECT;
    bool stretch = (dest.right - dest.left) != (src.right - src.left) ||
                   (dest.bottom - dest.top) != (src.bottom - src.top);
    if (stretch && !profile.bltStretch) return DDERR_NOSTRETCHHW;
    if (!SamePixels(from->format_, format_) && !profile.bltColorConversion) {
      return DDERR_NOCOLORCONVHW;
    }
    if (visible) {
      Image picture = from->Picture();
      const RECT onSurface = Intersect(dest, Whole(width_, height_));
      if (parts.size() == 1 && Same(parts[0], onSurface)) {
        // Nothing covers the destination: straight onto the surface.
        if (!adapter::Blit(target, dest, picture, src, adapter_->Filter())) return DDERR_GENERIC;
      } else if (!BlitThroughClip(target, dest, picture, src, parts)) {
        return DDERR_GENERIC;
      }
      if (OnScreen()) NoteScreenChange();
    }
    // The source is read only when something is written.
    adapter_->Charge(visible ? written + RectBytes(src, from->format_.bitsPerPixel) : 0);
    return DD_OK;
  });
}

std::vector<RECT> Surface::ClipRects(const RECT& dest) const {
  const RECT onSurface = Intersect(dest, Whole(width_, height_));
  if (Empty(onSurface)) return {};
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
  const int height = dest.bottom - dest.top;
  Image staging = target;
  staging.width = width;
  staging.height = height;
  staging.pitch = MinimumPitch(target.format, width, 4);
  if (staging.pitch <= 0) return false;
  std::vector<uint8_t> memory(static_cast<size_t>(staging.pitch) * static_cast<size_t>(height));
  staging.data = memory.data();
  if (!adapter::Blit(staging, {0, 0, width, height}, picture, src, adapter_->Filter())) {
    return false;
  }
  for (const RECT& part : parts) {
    RECT from{part.left - dest.left, part.top - dest.top, part.right - dest.left,
              part.bottom - dest.top};
    if (!adapter::Blit(target, part, staging, from, {})) return false;
  }
  return true;
}

}  // namespace adapter
