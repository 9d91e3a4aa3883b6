/* The interface of a virtual device driver module (such as TM_VXD.VXD in the system directory),
 * opened by the platform through its device name "\\.\NAME". C, so that a driver can be written
 * in C as well. */
#ifndef VIDPROBE_DEVICE_DRIVER_H
#define VIDPROBE_DEVICE_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the platform offers a driver. The table lives as long as the process and is versioned by
 * its size field: a driver uses only the entries inside the size it is given. */
typedef struct VidprobeDeviceHost {
  uint32_t size; /* sizeof(VidprobeDeviceHost) */
  /* 1 when the global atom exists (drivers look for their display driver's atom). */
  int (*findAtom)(const char* name);
  /* Where the memory at a linear address lies physically: length bytes from address (0: the
   * address alone). 1 with *reportedAddress the physical address of its first byte and
   * *contiguous 1 when the range is one physically contiguous block, 0 when it is not; 0 when
   * nobody in the process knows that memory or its physical address does not fit 32 bits. */
  int (*queryMemory)(uint32_t address, uint32_t length, uint32_t* reportedAddress, int* contiguous);
} VidprobeDeviceHost;

/* Exported as "VidprobeDeviceOpen": 0 when the device can be used now; else a Windows error
 * number (the hardware or the driver it belongs to is absent). */
typedef uint32_t (*VidprobeDeviceOpenFn)(const VidprobeDeviceHost* host);

/* Exported as "VidprobeDeviceControl": a request with its input and output buffers; 0 on
 * success with *returned bytes written to out, else a Windows error number. */
typedef uint32_t (*VidprobeDeviceControlFn)(uint32_t code, const void* in, size_t inSize, void* out,
                                            size_t outSize, size_t* returned);

/* Exported as "VidprobeDeviceClose". */
typedef void (*VidprobeDeviceCloseFn)(void);

#ifdef __cplusplus
}
#endif

#endif
