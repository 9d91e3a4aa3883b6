/* TM_VXD.VXD: the decoder board's virtual device driver. It opens only while the board maker's
 * display driver runs (its atom "TAVO_DRIVER" exists), and answers the video-memory fragmentation
 * test from what its host knows of the memory (the host's queryMemory; the platform asks the
 * display device):
 *
 *   request 4: in  the linear address of the memory (one word)
 *              out the physical address of that memory (one word)
 *   request 5: in  the linear address and the length in bytes (two words)
 *              out non-zero when the memory is one physically contiguous block, 0 when not
 *
 * Words are 32-bit little-endian. A request with other buffer sizes, or for memory the host does
 * not know, fails. */
#include "platform/abi/device_driver.h"

#define EXPORT __attribute__((visibility("default")))

enum {
  kErrorInvalidFunction = 1,
  kErrorGenFailure = 31,           /* the host cannot say where the memory lies */
  kErrorNotSupported = 50,         /* the host has no queryMemory */
  kErrorInvalidParameter = 87,     /* wrong buffer sizes */
  kErrorDeviceNotConnected = 1167, /* the board maker's display driver is not there */
};

enum {
  kRequestPhysicalAddress = 4,
  kRequestContiguous = 5,
};

/* Whether the host's table (versioned by its size) holds an entry, and the entry is set. */
#define HOST_HAS(host, entry)                                                     \
  ((host)->size >= offsetof(VidprobeDeviceHost, entry) + sizeof((host)->entry) && \
   (host)->entry != 0)

/* The host of the open device, and how many times it is open (each open has its close). */
static const VidprobeDeviceHost* g_host = 0;
static unsigned g_opens = 0;

static uint32_t ReadWord(const void* buffer, size_t index) {
  const uint8_t* b = (const uint8_t*)buffer + 4 * index;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static void WriteWord(void* buffer, uint32_t word) {
  uint8_t* b = (uint8_t*)buffer;
  b[0] = (uint8_t)word;
  b[1] = (uint8_t)(word >> 8);
  b[2] = (uint8_t)(word >> 16);
  b[3] = (uint8_t)(word >> 24);
}

EXPORT uint32_t VidprobeDeviceOpen(const VidprobeDeviceHost* host) {
  if (host == 0 || !HOST_HAS(host, findAtom)) return kErrorDeviceNotConnected;
  if (!host->findAtom("TAVO_DRIVER")) return kErrorDeviceNotConnected;
  g_host = host;
  ++g_opens;
  return 0;
}

EXPORT uint32_t VidprobeDeviceControl(uint32_t code, const void* in, size_t inSize, void* out,
                                      size_t outSize, size_t* returned) {
  size_t wantIn;
  uint32_t address, length, reported = 0;
  int contiguous = 0;
  if (returned != 0) *returned = 0;
  switch (code) {
    case kRequestPhysicalAddress:
      wantIn = 4;
      break;
    case kRequestContiguous:
      wantIn = 8;
      break;
    default:
      return kErrorInvalidFunction;
  }
  if (in == 0 || out == 0 || inSize != wantIn || outSize != 4) return kErrorInvalidParameter;
  if (g_host == 0 || !HOST_HAS(g_host, queryMemory)) return kErrorNotSupported;
  address = ReadWord(in, 0);
  length = code == kRequestContiguous ? ReadWord(in, 1) : 0;
  if (!g_host->queryMemory(address, length, &reported, &contiguous)) return kErrorGenFailure;
  WriteWord(out, code == kRequestPhysicalAddress ? reported : (contiguous ? 1u : 0u));
  if (returned != 0) *returned = 4;
  return 0;
}

EXPORT void VidprobeDeviceClose(void) {
  if (g_opens > 0 && --g_opens == 0) g_host = 0;
}
