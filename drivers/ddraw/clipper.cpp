// The DirectDraw clipper: the window a surface's blits are clipped to.
#include "ddraw/objects.h"
#include "ddraw/objects_internal.h"

namespace adapter {

using namespace ddraw;

// The constructor adds this clipper to the adapter's clippers list, and the destructor removes the
// same pointer. The list therefore holds the clipper for exactly as long as it lives.
Clipper::Clipper(std::shared_ptr<Adapter> adapter) : adapter_(std::move(adapter)) {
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

// Any nonzero flags are refused. Any window value, including a null handle, is stored as given.
HRESULT Clipper::SetHWnd(DWORD flags, HWND window) {
  return Guarded([&]() -> HRESULT {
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

}  // namespace adapter
