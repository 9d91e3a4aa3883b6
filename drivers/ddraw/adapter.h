// The emulated display adapter: the process-wide display hardware behind DDRAW.DLL. Its
// description is a profile in the system directory (docs/adapter.md); it holds the screen's
// framebuffer and the video memory, runs the blitter and the overlay hardware, and registers the
// atoms of the board maker's driver.
//
// One adapter per process. The program installs it as the machine's display device
// (DisplayDevice(), platform/display/device.h); the platform's display services and DDRAW.DLL's
// DirectDrawCreate then use it, so the program, its platform layer and the DirectDraw objects
// see the same screen.
//
// The adapter starts ("boots") from the selected profile when it is first needed. While no
// DirectDraw object, surface, clipper or palette is alive, every new DirectDraw object looks at
// the selection again and restarts the adapter when the profile, its text or the display size
// has changed. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/abi/ddraw.h"
#include "platform/abi/display_device.h"
#include "platform/abi/filter_escape.h"

namespace adapter {

// The environment variable that names the profile in use, overriding SYSTEM.INI.
inline constexpr char kProfileVariable[] = "VIDPROBE_ADAPTER";
// SYSTEM.INI's section and key that name the profile, and the profile used without them.
inline constexpr char kSystemIniSection[] = "display";
inline constexpr char kSystemIniKey[] = "profile";
inline constexpr char kDefaultProfile[] = "TAVO.INI";
// The atom the board maker's display driver registers.
inline constexpr char kBoardDriverAtom[] = "TAVO_DRIVER";

// The adapter as the machine's display device: its hooks for the platform's display services.
const VidprobeDisplayDevice& DisplayDevice();

using ddraw::DDPCAPS_4BIT;
using ddraw::DDPCAPS_8BIT;
using ddraw::DDPCAPS_ALLOW256;
using ddraw::DDPCAPS_PRIMARYSURFACE;

// The interpolation filters of the board maker's display driver (the escape's values).
using filter_escape::kFilterX;
using filter_escape::kFilterY;

// DirectDrawCreate of the process's adapter: driver must be null (the display driver), outer
// null. Fails with DDERR_NODIRECTDRAWHW when the profile cannot be found and DDERR_GENERIC
// when it is refused; LastError() then says why.
ddraw::HRESULT CreateDirectDraw(void* driver, ddraw::IDirectDraw** object, void* outer);

// Why the adapter could not start, naming the profile and the key; empty while it runs.
std::string LastError();

// The display mode the adapter runs, or nothing when it cannot start.
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int paletteSize = 0;  // 16 or 256 for the palette modes, else 0
  ddraw::DDPIXELFORMAT format;
};
std::optional<DisplayMode> CurrentDisplayMode();

// The screen size to use instead of the profile's (0, 0: the profile's), taking effect when the
// adapter next starts. The video memory grows or shrinks with the framebuffer, so that what
// remains beside the screen stays as the profile has it. For a platform that has a real
// display.
void SetDisplaySize(int width, int height);

// Whether a global atom exists (the platform's table), once the adapter has started. The board
// maker's driver registers "TAVO_DRIVER" while its profile runs.
bool AtomExists(const char* name);

// The board maker's driver's interpolation filters: the available bits (kFilterX, kFilterY;
// 0 without that driver), the current mode, and setting it (false for bits not available).
uint32_t FilterCaps();
uint32_t FilterMode();
bool SetFilterMode(uint32_t mode);

// The display driver's private escapes (the display device's escape hook): the board maker's
// driver answers filter_escape::kEscape (platform/abi/filter_escape.h) on the filters above. 0
// when the request was carried out; a positive value when it is refused: another escape, another
// driver, a request not laid out as that escape's, a parameter block that does not lie in
// memory the program handed out as low memory (platform/low_memory.h) or does not have its
// function's size, an unknown function, a mode with filters the driver lacks.
int32_t Escape(int32_t number, size_t inSize, const void* in, size_t outSize, void* out);

// The screen's palette entries (0x00BBGGRR) in palette modes: reading and setting them.
std::vector<uint32_t> ScreenPalette();
bool SetScreenPalette(int first, const std::vector<uint32_t>& entries);

// The scan-out picture of a screen rectangle, 0x00RRGGBB row by row: the framebuffer with every
// shown overlay laid over it (where the framebuffer holds the overlay's destination colour key,
// or everywhere without a key). Pixels outside the screen are 0. Empty for an empty rectangle,
// one larger than 16384 pixels either way, or when the adapter cannot start.
std::vector<uint32_t> ScanOut(const ddraw::RECT& rect);

// The adapter's clock (docs/adapter.md, "Timing"). With modelled timing (the running profile's
// [Timing] Mode=modelled) the platform's tick counter is a virtual clock in microseconds that
// starts at 0 with the process and only moves when an operation costs time or the program
// sleeps; it goes on from where it was when the adapter restarts. ModelledTiming() starts the
// adapter if it has not started, and is false when it cannot start.
bool ModelledTiming();
uint64_t ModelledMicroseconds();
// Advances the virtual clock (whatever the timing mode; with real timing nobody reads it).
void AdvanceModelledTime(uint64_t microseconds);
// The processor wrote bytes into video memory: with modelled timing the clock advances by bytes
// over the profile's Bandwidth (no overhead: it is no call); nothing with real timing.
void ChargeMemoryWrite(uint64_t bytes);

// The adapter's address map, as the board's device driver reports it (docs/adapter.md, "The
// board's device driver"): the video memory is an aperture at kVideoMemoryPhysicalBase. With the
// profile's [Memory] FragmentSize it is made of pieces of that size lying in the aperture in
// reverse order (piece i of n at the base + (n - 1 - i) x FragmentSize), so that no two pieces
// that follow each other in the linear memory follow each other physically.
inline constexpr uint64_t kVideoMemoryPhysicalBase = 0xE0000000;

// Where the running adapter's memory at address lies physically (length bytes; 0: the address
// alone): video memory by the address map, the system memory of its surfaces by the process's
// page map (platform/page_map.h). False for memory that is not the adapter's, a range that runs
// past the end of the memory it starts in, and system memory whose frames cannot be read.
bool MemoryInfo(const void* address, size_t length, uint64_t* physicalAddress, bool* contiguous);

}  // namespace adapter
