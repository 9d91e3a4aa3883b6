// What the DirectDraw objects' sources share: the lock and the catch-all around every method,
// reference counts, and the rectangles and palette sizes the methods check.
#pragma once

#include <mutex>
#include <new>

#include "ddraw/adapter_core.h"
#include "platform/abi/ddraw.h"

namespace adapter {

// Runs a method body under the adapter lock; nothing escapes.
template <typename Body>
ddraw::HRESULT Guarded(Body&& body) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    return body();
  } catch (const std::bad_alloc&) {
    return ddraw::DDERR_OUTOFMEMORY;
  } catch (...) {
    return ddraw::DDERR_GENERIC;
  }
}

ddraw::DWORD AddRefOf(ddraw::DWORD& refs) noexcept;

// Drops a reference; the last one destroys the object.
template <typename Destroy>
ddraw::DWORD ReleaseOf(ddraw::DWORD& refs, Destroy destroy) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    if (refs == 0) return 0;
    ddraw::DWORD left = --refs;
    if (left == 0) destroy();
    return left;
  } catch (...) {
    return 0;
  }
}

// Rectangles: whether one is empty or lies inside a width x height area, the whole of such an
// area, and the part two have in common.
bool Empty(const ddraw::RECT& r);
bool Inside(const ddraw::RECT& r, int width, int height);
ddraw::RECT Whole(int width, int height);
ddraw::RECT Intersect(const ddraw::RECT& a, const ddraw::RECT& b);

// 256 or 16 for the palette formats, else 0.
int PaletteSizeOf(const ddraw::DDPIXELFORMAT& format);

}  // namespace adapter
