/* TM_VXD.VXD: the decoder board's virtual device driver. It opens only while the board maker's
 * display driver runs (its atom "TAVO_DRIVER" exists). Its requests (the video-memory
 * fragmentation test) are added with that test; until then every request is refused. */
#include "platform/abi/device_driver.h"

#define EXPORT __attribute__((visibility("default")))

enum {
  kErrorInvalidFunction = 1,
  kErrorDeviceNotConnected = 1167, /* the board maker's display driver is not there */
};

EXPORT uint32_t VidprobeDeviceOpen(const VidprobeDeviceHost* host) {
  if (host == 0 || host->size < sizeof(VidprobeDeviceHost) || host->findAtom == 0)
    return kErrorDeviceNotConnected;
  return host->findAtom("TAVO_DRIVER") ? 0 : kErrorDeviceNotConnected;
}

EXPORT uint32_t VidprobeDeviceControl(uint32_t code, const void* in, size_t inSize, void* out,
                                      size_t outSize, size_t* returned) {
  (void)code;
  (void)in;
  (void)inSize;
  (void)out;
  (void)outSize;
  if (returned != 0) *returned = 0;
  return kErrorInvalidFunction;
}

EXPORT void VidprobeDeviceClose(void) {}
