// The timed draw: the test picture drawn N times to the screen through the surface under test,
// the elapsed time of the platform's tick counter divided by N. An off-screen surface is blitted
// onto the (clipped) primary, an overlay is shown over the test window's colour key, and into a
// primary surface the processor copies the picture under a lock held for the whole timing. The
// overlapped variant lays five small windows over the test window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/test_surfaces.h"
#include "platform/abi/ddraw.h"
#include "report/result_codes.h"

namespace engine {

// How often and how long a lock is retried while the hardware is still drawing.
inline constexpr int kLockAttempts = 50;
inline constexpr uint32_t kLockRetryPause = 100;  // milliseconds

// The variants of the timed draw.
inline constexpr int kPlainDraw = 0;
inline constexpr int kOverlappedDraw = 1;

// Locks the whole surface into *desc; while the answer is DDERR_WASSTILLDRAWING it sleeps 100 ms
// and tries again, 50 attempts in all, then gives ERR_TIMEOUT. Any other answer as it is.
report::ResultCode LockSurfaceWait(ddraw::IDirectDrawSurface* surface, ddraw::DDSURFACEDESC* desc);

// Copies rows of rowBytes from consecutive source memory; with a pitch of 0 the destination is
// contiguous too (one block), otherwise it advances by pitch after each row.
void CopyPictureRows(uint8_t* destination, const uint8_t* source, size_t rows, size_t rowBytes,
                     size_t pitch);

// One frame: by the kind of the surface's description (for a primary, the description of its
// lock, with the memory address). 0 or the code of the failing call.
report::ResultCode DrawTestFrame(ddraw::IDirectDrawSurface* surface,
                                 const ddraw::DDSURFACEDESC& desc, TestDrawContext& context);

// The screen rectangles of the five small windows over a test window (overlapped variant): one
// sixth of its size, in its four corners and its centre.
struct SubWindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
};
void SubWindowPlaces(const ddraw::RECT& testWindow, SubWindowPlace places[5]);

// Draws frames (at least 1) frames of the test buffer through the surface (variant kPlainDraw or
// kOverlappedDraw) and gives the milliseconds per frame. 0, ERR_USERBREAK when Escape was down
// after a frame (the keyboard input waiting is dropped), ERR_TIMEOUT, or the DirectDraw code of
// the failing call. The milliseconds are computed in every case.
report::ResultCode TimedTestDraw(ddraw::HWND mainWindow, ddraw::IDirectDrawSurface* surface,
                                 TestDrawContext& context, int frames, int variant,
                                 double* millisecondsPerFrame);

// The frames a second a frame time gives: 60 below 16.7 ms (the display's refresh, which no
// faster drawing can beat), otherwise 1000 / milliseconds cut to a whole number (16.7 ms gives 59).
int FramesPerSecond(double millisecondsPerFrame);

}  // namespace engine
