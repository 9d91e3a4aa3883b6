/* What the process offers the modules it loads: a host table of its services. A module that wants
 * them exports
 *
 *   void VidprobeModuleOpen(const VidprobeModuleHost* host);
 *
 * which platform::module::Load calls right after loading the module (again on every Load of it).
 * The table lives as long as the process. A module reaches the process's services only through
 * it, never through copies of platform libraries linked into it.
 *
 * The table is versioned by its size field: a module uses only the entries that lie inside the
 * size it is given. C, so that a module can be written in C as well. */
#ifndef VIDPROBE_MODULE_HOST_H
#define VIDPROBE_MODULE_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name of the optional entry of a module. */
#define VIDPROBE_MODULE_OPEN_ENTRY "VidprobeModuleOpen"

typedef struct VidprobeModuleHost {
  uint32_t size; /* sizeof(VidprobeModuleHost) */
  /* DirectDrawCreate of the machine's display device: *object receives an IDirectDraw
   * (platform/abi/ddraw.h); DDERR_NODIRECTDRAWHW without a display device. */
  int32_t (*directDrawCreate)(void* driver, void** object, void* outer);
  /* 1 when the global atom exists. */
  int (*findAtom)(const char* name);
  /* The system tick counter: milliseconds, wrapping at 2^32. */
  uint32_t (*getTickCount)(void);
} VidprobeModuleHost;

typedef void (*VidprobeModuleOpenFn)(const VidprobeModuleHost* host);

#ifdef __cplusplus
}
#endif

#endif
