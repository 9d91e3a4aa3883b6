/* The display device: what the platform's display services (platform/display.h, clock.h,
 * atoms.h, window_system.h) need from the machine's display hardware, as a table of hooks.
 *
 * The platform keeps the windows of the test screen and what of each can be seen, the atom table
 * and the tick counter itself. A device installed with platform::SetDisplayDevice
 * (platform/display/device.h) gives it a display mode, a framebuffer to paint the windows into, a
 * scan-out picture, a palette, a modelled time source, DirectDraw and its display driver's
 * escapes. Without one the platform runs its dummy display: the monotonic clock, no screen, no
 * palette, no DirectDraw (DDERR_NODIRECTDRAWHW) and no escapes.
 *
 * The table is versioned by its size field: a hook that lies beyond the size a device gives, or is
 * null, is the dummy's. The platform calls the hooks with its display lock held
 * (platform::DisplayLock(), which a device in the process also takes around its own work), from
 * any thread. Hooks report failure by their results and never throw. C, so that a device can be
 * written in C as well. */
#ifndef VIDPROBE_DISPLAY_DEVICE_H
#define VIDPROBE_DISPLAY_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A rectangle of the screen (the layout of the published RECT): right and bottom are outside. */
typedef struct VidprobeRect {
  int32_t left, top, right, bottom;
} VidprobeRect;

typedef struct VidprobeDisplayMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t paletteSize; /* 16 or 256 for palette displays, else 0 */
} VidprobeDisplayMode;

typedef struct VidprobeDisplayDevice {
  uint32_t size; /* sizeof(VidprobeDisplayDevice) as the device was built */

  /* The display. */
  /* Brings the display up, or up to date with its configuration, as booting the machine would;
   * its driver registers its global atoms then. */
  void (*start)(void);
  /* The mode the display runs (brought up as start does); 0 when it cannot run. */
  int (*displayMode)(VidprobeDisplayMode* mode);
  /* Why the display cannot run: the text's length (0: it can), and as much of the text as fits
   * into text, ended by a zero. */
  size_t (*lastError)(char* text, size_t capacity);
  /* The size of the desktop the program's windows appear on, for the display's next start;
   * (0, 0): the display's own. */
  void (*setDesktopSize)(int32_t width, int32_t height);

  /* The screen as it runs now (these never restart the display). */
  /* The screen's size; 0 when there is no screen. */
  int (*screenSize)(int32_t* width, int32_t* height);
  /* Fills rectangles of the framebuffer with a GDI colour (0x00BBGGRR), written as the pixel
   * value the display gives that colour. */
  void (*fillRects)(const VidprobeRect* rects, size_t count, uint32_t colour);
  /* Draws the source part of a monochrome picture (width x height bytes row by row, nonzero for
   * black, zero for white) stretched onto dest, writing only inside the clip rectangles. */
  void (*drawMonoBitmap)(const uint8_t* black, int32_t width, int32_t height,
                         const VidprobeRect* source, const VidprobeRect* dest,
                         const VidprobeRect* clip, size_t clipCount);
  /* The picture the monitor shows in a rectangle (at most 16384 pixels either way), 0x00RRGGBB
   * row by row into pixels; 0 when there is none. */
  int (*scanOut)(const VidprobeRect* rect, uint32_t* pixels);

  /* The system palette of palette displays (entries 0x00BBGGRR). */
  /* The number of entries (0: an RGB display or no screen), and as many as fit into entries. */
  int32_t (*readPalette)(uint32_t* entries, int32_t capacity);
  /* SYSPAL_STATIC (1) reserves the static colours, SYSPAL_NOSTATIC (2) only black and white; the
   * previous use, or 0 when refused. */
  int32_t (*setPaletteUse)(int32_t use);
  /* Puts the entries one to one into the system palette from first on, skipping the reserved
   * ones; the number put. */
  int32_t (*realizePalette)(int32_t first, const uint32_t* entries, int32_t count);

  /* The time source: whether the tick counter is the device's modelled clock instead of the
   * monotonic clock, that clock in microseconds, and advancing it (Sleep with modelled time). */
  int (*timeModelled)(void);
  uint64_t (*modelledMicroseconds)(void);
  void (*advanceModelledTime)(uint64_t microseconds);

  /* DirectDrawCreate of this device: *object receives an IDirectDraw (platform/abi/ddraw.h); the
   * result is a DirectDraw HRESULT. */
  int32_t (*directDrawCreate)(void* driver, void** object, void* outer);

  /* The processor wrote bytes into the display's memory (a locked surface): a modelled clock
   * advances by the time the display's bus takes for them; real time needs nothing. */
  void (*chargeMemoryWrite)(uint64_t bytes);

  /* A private escape of the display driver (ExtEscape on a device context of the whole screen):
   * the escape number, the input and the output buffer. The driver's answer: 0 or a negative
   * value when it carried the request out, a positive value when it refused it. The dummy display,
   * and a device whose table ends before this hook, answer 1: every escape is refused. */
  int32_t (*escape)(int32_t number, size_t inSize, const void* in, size_t outSize, void* out);

  /* The memory behind the device's surfaces: for length bytes from address (0: the address
   * alone), the physical address of the first byte and whether the range is one physically
   * contiguous block (1) or not (0). 0 when the memory is not the device's or it cannot tell. */
  int (*memoryInfo)(const void* address, size_t length, uint64_t* physicalAddress, int* contiguous);
} VidprobeDisplayDevice;

#ifdef __cplusplus
}
#endif

#endif
