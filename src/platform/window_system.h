// The windows of the test screen: plain popup windows that the test engine opens on the display
// (the test window and the small windows laid over it). They are not dialogs: the platform keeps
// them on the screen of the display device (platform/abi/display_device.h), paints them into its
// framebuffer with their class background and their class's paint procedure, and a DirectDraw
// clipper bound to one of them clips to the part of it that is not covered. The Qt backend
// mirrors each shown one as a real window.
//
// Everything runs on the user-interface thread; nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/abi/ddraw.h"

namespace platform {

using ddraw::HWND;
using ddraw::RECT;

// What a paint procedure draws with: the part of the window to paint (window coordinates) and
// drawing that lands on the screen only where the window is visible and inside that part.
class WindowPainter {
 public:
  // The area to paint, in window coordinates.
  virtual RECT Area() const = 0;
  // Fills a rectangle (window coordinates) with a GDI colour (0x00BBGGRR).
  virtual void FillRect(const RECT& rect, uint32_t colour) = 0;
  // Draws part of a monochrome bitmap stretched into a rectangle (window coordinates): set bits
  // in black, clear bits in white.
  struct MonoBitmap;
  virtual void StretchMonoBitmap(const MonoBitmap& bitmap, const RECT& source,
                                 const RECT& dest) = 0;

 protected:
  ~WindowPainter() = default;
};

// A monochrome picture: width x height pixels, row by row, true where the pixel is black.
struct WindowPainter::MonoBitmap {
  int width = 0;
  int height = 0;
  std::vector<bool> black;
};
using MonoBitmap = WindowPainter::MonoBitmap;

// A window procedure's paint request: called after the background was erased, for the area
// that needs painting.
using PaintProc = void (*)(HWND window, WindowPainter& painter);

// Class styles (published values) and the class record.
inline constexpr uint32_t CS_VREDRAW = 0x0001;
inline constexpr uint32_t CS_HREDRAW = 0x0002;
inline constexpr uint32_t CS_BYTEALIGNWINDOW = 0x2000;
inline constexpr uint32_t kNoBackground = 0xFFFFFFFFu;
struct WindowClass {
  std::string name;
  uint32_t style = 0;
  uint32_t background = kNoBackground;  // GDI colour of the background brush
  PaintProc paint = nullptr;            // nullptr: the default handling paints nothing more
};

// Registers a class; false when the name is empty or a class of that name (any letter case)
// exists.
bool RegisterWindowClass(const WindowClass& windowClass);
// Unregisters a class; false when it is unknown or windows of it still exist.
bool UnregisterWindowClass(std::string_view name);

// Window styles (published values).
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
// The default position: popups open at the screen's top left corner.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Creates a window of a registered class at a screen position, owned by another window (which
// may be a dialog). Shown at once with WS_VISIBLE. 0 when the class is unknown or the size is
// negative.
HWND CreateScreenWindow(std::string_view className, std::string_view title, uint32_t style, int x,
                        int y, int width, int height, HWND owner);
// Destroys a window: the screen below it is uncovered (the windows there erase what shows).
bool DestroyScreenWindow(HWND window);
bool IsScreenWindow(HWND window);

// SetWindowPos: where the window goes in the order (HWND_TOP, HWND_TOPMOST, ... or a window to
// go behind) and the flags (published values).
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_BOTTOM = 1;
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
bool SetScreenWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                        uint32_t flags);
bool ShowScreenWindow(HWND window, bool show);
// Runs the paint procedure now for the part of the window that was uncovered and not painted
// yet (its background is erased at once when it is uncovered).
bool UpdateScreenWindow(HWND window);
// The window's rectangle in screen coordinates.
bool GetScreenWindowRect(HWND window, RECT* rect);

// The rectangles of the screen where the window can be seen (shown, not covered by a window
// above it, on the screen), in screen coordinates; empty for an unknown or hidden window.
std::vector<RECT> VisibleScreenRects(HWND window);

// For a backend that shows the test screen's windows: each shown window, bottom to top.
struct ScreenWindowInfo {
  HWND window = 0;
  RECT rect{};
  bool topmost = false;
  std::string title;
};
std::vector<ScreenWindowInfo> ShownScreenWindows();
// The scan-out picture of a screen rectangle, 0x00RRGGBB row by row (what the monitor shows:
// the framebuffer with the shown overlays); empty when the display has no screen.
std::vector<uint32_t> ScreenScanOut(const RECT& rect);
// Counts every change of what the screen shows (windows, the framebuffer, overlays, the palette).
uint64_t ScreenChangeCount();
// Called (on the thread that made the change) whenever the count changes; nullptr to stop.
void SetScreenChangeObserver(void (*observer)());
// While one exists, the observer is not called: a measurement that draws to the screen must not
// time the repaints of whoever watches it. When the last one goes, the observer is told once if
// anything changed meanwhile.
// True while a ScreenChangeHold exists: what watches the screen waits with its work.
bool ScreenChangesHeld();
class ScreenChangeHold {
 public:
  ScreenChangeHold();
  ~ScreenChangeHold();
  ScreenChangeHold(const ScreenChangeHold&) = delete;
  ScreenChangeHold& operator=(const ScreenChangeHold&) = delete;

 private:
  uint64_t changesBefore_;
};

// The display's palette (raster capability RC_PALETTE): its size, 0 for an RGB display.
int DisplayPaletteSize();
// The system palette entries (PALETTEENTRY as 0xFFBBGGRR: flags in the high byte) from first on.
std::vector<uint32_t> GetSystemPaletteEntries(int first, int count);
// SYSPAL_STATIC (1) or SYSPAL_NOSTATIC (2), the previous use, or 0 for an RGB display.
inline constexpr int SYSPAL_STATIC = 1;
inline constexpr int SYSPAL_NOSTATIC = 2;
int SetSystemPaletteUse(int use);
// Realizes a logical palette whose entries (0xFFBBGGRR) are all PC_NOCOLLAPSE: with the static
// colours released they take the system palette entries from first on, one to one. The number
// of entries realized.
int RealizePaletteEntries(int first, const std::vector<uint32_t>& entries);

}  // namespace platform
