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

#include "platform/abi/display_device.h" /* VidprobeRect */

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
  /* The system tick counter: milliseconds, wrapping at 2^32. Any thread. */
  uint32_t (*getTickCount)(void);

  /* ---- Appended: work on other threads, the registry, windows of the test screen ---- */

  /* Runs task(data) on the program's user-interface thread, in order with its posted messages,
   * at the next turn of its message loop. Any thread. 1 when queued. A module that works on a
   * thread of its own reports to the program (MCI notifications, driver messages) this way. */
  int (*postTask)(void (*task)(void* data), void* data);
  /* +1 when work has started that will post tasks later, -1 when it has ended (after its last
   * post). Waiting for the program's queue to run dry (a script's "wait") waits for it. Any
   * thread. */
  void (*taskSource)(int32_t delta);
  /* Reads a value of a key below HKEY_LOCAL_MACHINE ("System\CurrentControlSet\..."): *type
   * receives its type (1 REG_SZ with its zero, 3 REG_BINARY, 4 REG_DWORD), *size is the room in
   * data and receives the value's length. Returns 0, 2 (no such key or value), 234 (data too
   * small: *size says what is needed, data is untouched) or another registry error. The
   * user-interface thread. */
  int32_t (*regQueryValue)(const char* key, const char* name, uint32_t* type, void* data,
                           uint32_t* size);
  /* A popup window of the test screen (mirrored by a backend that shows real windows), shown at
   * once at (x, y) with width x height, painted with the GDI colour background (0x00BBGGRR);
   * 0 when it cannot be made. A DirectDraw clipper may be bound to it. The user-interface
   * thread. */
  uintptr_t (*createScreenWindow)(const char* title, int32_t x, int32_t y, int32_t width,
                                  int32_t height, uint32_t background);
  /* Destroys a window made by createScreenWindow; 0 for an unknown one. The user-interface
   * thread. */
  int (*destroyScreenWindow)(uintptr_t window);
  /* A window's rectangle in screen coordinates; 0 for an unknown window. Any thread. */
  int (*screenWindowRect)(uintptr_t window, VidprobeRect* rect);
  /* The parts of the screen where a window can be seen: writes at most max rectangles and
   * returns how many there are (0 for an unknown or hidden window). Any thread. */
  int32_t (*visibleScreenRects)(uintptr_t window, VidprobeRect* rects, int32_t max);
  /* Waits milliseconds on the system clock (with modelled timing: advances it at once). Any
   * thread. */
  void (*sleep)(uint32_t milliseconds);
  /* What the display knows of the memory at address (length bytes): the physical address of its
   * first byte and whether it is physically contiguous; 0 when it cannot tell. Any thread. */
  int (*displayMemoryInfo)(const void* address, size_t length, uint64_t* physicalAddress,
                           int* contiguous);
} VidprobeModuleHost;

typedef void (*VidprobeModuleOpenFn)(const VidprobeModuleHost* host);

#ifdef __cplusplus
}
#endif

#endif
