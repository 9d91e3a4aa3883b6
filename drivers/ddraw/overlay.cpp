// The overlay hardware: overlay surfaces shown over the primary, keyed on its destination
// colour key.
#include "ddraw/objects.h"
#include "ddraw/objects_internal.h"

namespace adapter {

using namespace ddraw;

// Only a shown overlay is taken off the adapter's list of shown overlays, so a second call does
// nothing.
void Surface::HideOverlay() {
  if (!overlay_.shown) return;
  overlay_.shown = false;
  Adapter::Remove(adapter_->shownOverlays, this);
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  return Guarded([&]() -> HRESULT {
    constexpr DWORD kTypes =
        DDCKEY_DESTBLT | DDCKEY_DESTOVERLAY | DDCKEY_SRCBLT | DDCKEY_SRCOVERLAY;
    DWORD type = flags & kTypes;
    // Exactly one key type must be set, since type & (type - 1) is zero only for a single bit; any
    // flag besides the types and DDCKEY_COLORSPACE is refused.
    if (type == 0 || (type & (type - 1)) != 0 || (flags & ~(kTypes | DDCKEY_COLORSPACE))) {
      return DDERR_INVALIDPARAMS;
    }
    // The overlay hardware keys on the destination only; the blitter has no colour keys.
    if (type != DDCKEY_DESTOVERLAY || !adapter_->profile().destColorKey) {
      return DDERR_NOCOLORKEYHW;
    }
    // Only the primary keeps a destination overlay key, which UpdateOverlay reads for
    // DDOVER_KEYDEST.
    if (kind_ != SurfaceKind::Primary) return DDERR_INVALIDPARAMS;  // overlays go to the screen
    // A null key clears the stored key.
    if (key == nullptr) {
      destOverlayKey_.reset();
      return DD_OK;
    }
    DDCOLORKEY stored = *key;
    // Without DDCKEY_COLORSPACE the key is one colour, so the high value is set to the low one.
    if (!(flags & DDCKEY_COLORSPACE)) stored.dwColorSpaceHighValue = stored.dwColorSpaceLowValue;
    destOverlayKey_ = stored;
    return DD_OK;
  });
}

HRESULT Surface::UpdateOverlay(RECT* sourceRect, IDirectDrawSurface* destination, RECT* destRect,
                               DWORD flags, DDOVERLAYFX* effects) {
  return Guarded([&]() -> HRESULT {
    if (kind_ != SurfaceKind::Overlay) return DDERR_NOTAOVERLAYSURFACE;
    bool show = flags & DDOVER_SHOW;
    bool hide = flags & DDOVER_HIDE;
    if (show && hide) return DDERR_INVALIDPARAMS;
    // Hiding needs no destination, rectangles or key, so it answers before they are checked.
    if (hide) {
      HideOverlay();
      adapter_->Charge(0);
      NoteScreenChange();
      return DD_OK;
    }
    if (destination == nullptr) return DDERR_INVALIDPARAMS;
    // The destination must be one of the adapter's live surfaces before it is cast to Surface.
    if (!Adapter::Contains(adapter_->surfaces, destination)) return DDERR_INVALIDOBJECT;
    Surface* screen = static_cast<Surface*>(destination);
    if (screen->kind_ != SurfaceKind::Primary) return DDERR_INVALIDPARAMS;
    const Profile& p = adapter_->profile();

    // A missing rectangle means the whole overlay or the whole screen.
    RECT src = sourceRect ? *sourceRect : Whole(width_, height_);
    RECT dest = destRect ? *destRect : Whole(screen->width_, screen->height_);
    if (Empty(src) || !Inside(src, width_, height_)) return DDERR_INVALIDRECT;
    if (Empty(dest) || !Inside(dest, screen->width_, screen->height_)) return DDERR_INVALIDRECT;
    // An alignment of 0 or 1 imposes nothing.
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
    // A minimum or maximum of 0 sets no limit.
    if (p.minOverlayStretch != 0 && (sx < p.minOverlayStretch || sy < p.minOverlayStretch)) {
      return DDERR_OUTOFCAPS;
    }
    if (p.maxOverlayStretch != 0 && (sx > p.maxOverlayStretch || sy > p.maxOverlayStretch)) {
      return DDERR_OUTOFCAPS;
    }

    bool keyed = false;
    DDCOLORKEY key;
    // The key from effects wins over the primary's stored key; with neither flag the overlay is
    // not keyed.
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
    // Only an overlay being newly shown counts against the profile's limit; updating one already
    // shown does not.
    if (show && !overlay_.shown &&
        adapter_->shownOverlays.size() >= static_cast<size_t>(p.overlays)) {
      return DDERR_OUTOFCAPS;
    }

    // Place and key are stored even without DDOVER_SHOW, so an overlay not yet shown keeps them
    // for a later show.
    overlay_.source = src;
    overlay_.dest = dest;
    overlay_.keyed = keyed;
    overlay_.key = key;
    if (show && !overlay_.shown) {
      overlay_.shown = true;
      adapter_->shownOverlays.push_back(this);
    }
    adapter_->Charge(0);
    // The screen is noted as changed only while this overlay is shown.
    if (overlay_.shown) NoteScreenChange();
    return DD_OK;
  });
}

}  // namespace adapter
