// DDRAW.DLL: the DirectDraw module. Its entry DirectDrawCreate hands out the DirectDraw objects of
// the machine's display device (the emulated adapter in the program), which it reaches through the
// host table the loader gives it (platform/abi/module_host.h). The objects cross from the device
// to the caller as C++ vtables of the interfaces in platform/abi/ddraw.h. Without a host, or
// while the machine has no display device, there is no DirectDraw hardware.
#include <atomic>
#include <cstddef>

#include "platform/abi/ddraw.h"
#include "platform/abi/module_host.h"

namespace {

std::atomic<const VidprobeModuleHost*> host{nullptr};

// Entries past the size the host gives are not there.
bool HostHasDirectDraw(const VidprobeModuleHost* h) {
  return h != nullptr &&
         h->size >= offsetof(VidprobeModuleHost, directDrawCreate) + sizeof(h->directDrawCreate) &&
         h->directDrawCreate != nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void VidprobeModuleOpen(
    const VidprobeModuleHost* h) {
  host.store(h);
}

extern "C" __attribute__((visibility("default"))) ddraw::HRESULT DirectDrawCreate(
    void* driver, ddraw::IDirectDraw** object, void* outer) {
  const VidprobeModuleHost* h = host.load();
  if (HostHasDirectDraw(h))
    return h->directDrawCreate(driver, reinterpret_cast<void**>(object), outer);
  if (object != nullptr) *object = nullptr;
  return ddraw::DDERR_NODIRECTDRAWHW;
}
