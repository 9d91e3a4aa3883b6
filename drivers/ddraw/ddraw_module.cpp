// DDRAW.DLL: the DirectDraw module of the emulated display adapter. Its one export is
// DirectDrawCreate. The adapter is process-wide hardware: when the program that loaded the
// module carries the adapter (it exports VidprobeAdapterDirectDrawCreate), the objects come
// from that adapter, so the program's platform layer and DirectDraw share the screen; anywhere
// else the module runs the adapter linked into it.
#include <dlfcn.h>

#include "ddraw/adapter.h"

namespace {

ddraw::DirectDrawCreateFn HostEntry() {
  static const ddraw::DirectDrawCreateFn host =
      reinterpret_cast<ddraw::DirectDrawCreateFn>(dlsym(RTLD_DEFAULT, adapter::kHostEntry));
  return host;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ddraw::HRESULT DirectDrawCreate(
    void* driver, ddraw::IDirectDraw** object, void* outer) {
  try {
    if (ddraw::DirectDrawCreateFn host = HostEntry()) return host(driver, object, outer);
    return adapter::CreateDirectDraw(driver, object, outer);
  } catch (...) {
    return ddraw::DDERR_GENERIC;
  }
}
