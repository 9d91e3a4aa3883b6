// The helpers the DirectDraw objects share (objects_internal.h).
#include "ddraw/objects_internal.h"

#include <algorithm>

namespace adapter {

using namespace ddraw;

// Takes the adapter lock so counts change one at a time together with ReleaseOf; answers 0 if
// taking the lock throws.
DWORD AddRefOf(DWORD& refs) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    return ++refs;
  } catch (...) {
    return 0;
  }
}

// Right and bottom are exclusive, so zero or negative width or height is empty, e.g. {2, 0, 2, 5}
// is empty.
bool Empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
bool Inside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}
RECT Whole(int width, int height) {
  return RECT{0, 0, width, height};
}
// The result is empty (see Empty) when the two do not overlap.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

int PaletteSizeOf(const DDPIXELFORMAT& format) {
  if (format.dwFlags & DDPF_PALETTEINDEXED8) return 256;
  if (format.dwFlags & DDPF_PALETTEINDEXED4) return 16;
  return 0;
}

}  // namespace adapter
