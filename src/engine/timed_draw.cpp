/*
 * Times how fast a surface type's picture reaches the screen in one test mode, between
 * InitTestDraw and ExitTestDraw, using the context's buffer, window and rectangles. TimedTestDraw
 * reads the surface description and driver caps, copies the picture once into an off-screen or
 * overlay surface, shows the test window topmost (with five small windows over it in the
 * overlapped variant) and then counts ticks over the frames. Off-screen kinds Blt to the primary,
 * overlays call UpdateOverlay, and primary kinds copy the buffer by processor into a surface
 * locked for the whole loop. Escape ends the loop with ERR_USERBREAK.
 */
#include "engine/timed_draw.h"

#include <cstring>

#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "platform/clock.h"
#include "platform/ui/ui.h"
#include "platform/window_system.h"
#include "report/result_log.h"

namespace engine {

using namespace ddraw;

namespace {

// The planar 9-bit FourCCs whose picture is copied as whole rows of 352 bytes.
constexpr DWORD kIf09 = MakeFourCC('I', 'F', '0', '9');
constexpr DWORD kYv09 = MakeFourCC('Y', 'V', '0', '9');

size_t PitchOf(const DDSURFACEDESC& desc) {
  // Without DDSD_PITCH the pitch is 0, and CopyPictureRows then copies one packed block.
  return (desc.dwFlags & DDSD_PITCH) != 0 ? static_cast<size_t>(desc.lPitch) : 0;
}

bool IsFourCC(const DDSURFACEDESC& desc, DWORD code) {
  return (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) != 0 && desc.ddpfPixelFormat.dwFourCC == code;
}

// Copies the test buffer into a locked off-screen or overlay surface.
void CopyPictureIntoSurface(const DDSURFACEDESC& locked, const TestDrawContext& context) {
  auto* memory = static_cast<uint8_t*>(locked.lpSurface);
  if (memory == nullptr || context.testBufferPointer == nullptr) return;
  size_t rows = kSurfaceHeight;
  // The bit depth of the format: a FourCC surface's description may leave its bit count 0.
  size_t rowBytes =
      static_cast<size_t>(PixelFormatBitDepth(locked.ddpfPixelFormat)) * kSurfaceWidth / 8;
  if (IsFourCC(locked, kIf09)) {
    rows = 342;  // the 9-bit picture and its extra plane
    rowBytes = kSurfaceWidth;
  } else if (IsFourCC(locked, kYv09)) {
    // 288 x 9 / 8 = 324 rows; IF09's 342 is these plus 288 / 16 = 18 rows of its extra plane.
    rows = 324;
    rowBytes = kSurfaceWidth;
  }
  CopyPictureRows(memory, context.testBufferPointer, rows, rowBytes, PitchOf(locked));
}

// Copies the test buffer (already at the destination's size) into the locked primary.
HRESULT CopyPictureIntoPrimary(const DDSURFACEDESC& locked, const TestDrawContext& context) {
  auto* memory = static_cast<uint8_t*>(locked.lpSurface);
  if (memory == nullptr || context.testBufferPointer == nullptr) return DDERR_INVALIDPARAMS;
  const RECT& dest = context.destRect;
  // The destination is the test mode's size, which the loaded buffer was resized to.
  const size_t width = static_cast<size_t>(dest.right - dest.left);
  const size_t height = static_cast<size_t>(dest.bottom - dest.top);
  const size_t pitch = PitchOf(locked);
  const DDPIXELFORMAT& format = locked.ddpfPixelFormat;
  if ((format.dwFlags & DDPF_FOURCC) != 0) {
    size_t rows = 0;
    if (format.dwFourCC == kIf09) {
      // A 480-row mode gives 480 x 9 / 8 + 30 = 570 rows of width bytes.
      rows = height * 9 / 8 + height / 16;
    } else if (format.dwFourCC == kYv09) {
      rows = height * 9 / 8;
    } else {
      return DDERR_UNSUPPORTEDFORMAT;
    }
    CopyPictureRows(memory, context.testBufferPointer, rows, width, pitch);
    platform::ChargeMemoryWrite(rows * width);
    return DD_OK;
  }
  const size_t depth = static_cast<size_t>(PixelFormatBitDepth(format));
  // Starts at the destination's corner: pitch 1280, top 1, left 1 at 16 bits gives offset 1280 +
  // 2.
  uint8_t* at =
      memory + pitch * static_cast<size_t>(dest.top) + depth * static_cast<size_t>(dest.left) / 8;
  CopyPictureRows(at, context.testBufferPointer, height, depth * width / 8, pitch);
  // The processor's copy is no call the display sees: its bytes are charged to a modelled clock.
  platform::ChargeMemoryWrite(height * (depth * width / 8));
  return DD_OK;
}

// Whether the destination may move by a pixel between frames: the driver places destinations
// anywhere, and the destination leaves room on the screen for the move.
bool MayWobble(const DDCAPS& caps, const RECT& dest) {
  // Strictly smaller, so a full-screen destination (1024 wide on a 1024 screen) never moves.
  return PlacesDestinationsAnywhere(caps) && dest.right - dest.left < EngineScreenWidth() &&
         dest.bottom - dest.top < EngineScreenHeight();
}

void ReportUnlockFailure(HRESULT result, const TestDrawContext& context) {
  // Unlock failures are only logged; the timing's result is unaffected.
  if (result != DD_OK) report::ReportResultToLog(context.resultWindow, result, 1);
}

}  // namespace

report::ResultCode LockSurfaceWait(IDirectDrawSurface* surface, DDSURFACEDESC* desc) {
  desc->dwSize = sizeof(DDSURFACEDESC);
  // Only DDERR_WASSTILLDRAWING is retried, with a pause between tries; after kLockAttempts of them
  // the result is ERR_TIMEOUT, and any other result, success included, returns at once.
  for (int attempt = 1;; ++attempt) {
    HRESULT result = surface->Lock(nullptr, desc, 0, nullptr);
    if (result != DDERR_WASSTILLDRAWING) return result;
    if (attempt == kLockAttempts) return report::ERR_TIMEOUT;
    platform::Sleep(kLockRetryPause);
  }
}

void CopyPictureRows(uint8_t* destination, const uint8_t* source, size_t rows, size_t rowBytes,
                     size_t pitch) {
  if (pitch == 0) {
    std::memcpy(destination, source, rows * rowBytes);
    return;
  }
  // The source advances by the packed row length, the destination by the surface pitch.
  for (size_t row = 0; row < rows; ++row, destination += pitch, source += rowBytes)
    std::memcpy(destination, source, rowBytes);
}

report::ResultCode DrawTestFrame(IDirectDrawSurface* surface, const DDSURFACEDESC& desc,
                                 TestDrawContext& context) {
  switch (SurfaceKind(desc)) {
    case DDSCAPS_OFFSCREENPLAIN:
      // Drawn through the primary's clipper, which InitTestDraw bound to the test window.
      return context.primary->Blt(&context.destRect, surface, &context.sourceRect, 0, nullptr);
    case DDSCAPS_OVERLAY:
      // The destination key makes the overlay show only where the primary holds the background
      // colour keyed in CreateTestSurfaces.
      return surface->UpdateOverlay(&context.sourceRect, context.primary, &context.destRect,
                                    DDOVER_SHOW | DDOVER_KEYDEST, nullptr);
    case DDSCAPS_PRIMARYSURFACE:
      return CopyPictureIntoPrimary(desc, context);
    default:
      return 0;
  }
}

void SubWindowPlaces(const RECT& w, SubWindowPlace places[5]) {
  // Each small window is a sixth of the test window each way: a 641 x 481 rectangle at 0, 0 gives
  // 106 x 80 windows at the corners and one at 267, 200.
  const int width = (w.right - w.left) / 6;
  const int height = (w.bottom - w.top) / 6;
  const int xs[5] = {0, w.right - width, 0, w.right - width, (w.right - w.left) * 5 / 12};
  const int ys[5] = {0, 0, w.bottom - height, w.bottom - height, (w.bottom - w.top) * 5 / 12};
  for (int i = 0; i < 5; ++i) places[i] = {xs[i], ys[i], width, height};
}

report::ResultCode TimedTestDraw(HWND mainWindow, IDirectDrawSurface* surface,
                                 TestDrawContext& context, int frames, int variant,
                                 double* millisecondsPerFrame) {
  // At least one frame, so the time per frame never divides by zero.
  if (frames < 1) frames = 1;
  DDSURFACEDESC desc;
  DDCAPS caps;
  HRESULT result = ReadSurfaceAndDriver(context.directDraw, surface, &desc, &caps);
  if (result != DD_OK) return result;
  const DWORD kind = SurfaceKind(desc);

  if (kind == DDSCAPS_OFFSCREENPLAIN || kind == DDSCAPS_OVERLAY) {
    DDSURFACEDESC locked;
    result = LockSurfaceWait(surface, &locked);
    // A failed or timed-out lock returns before the window is shown.
    if (result != DD_OK) return result;
    CopyPictureIntoSurface(locked, context);
    ReportUnlockFailure(surface->Unlock(nullptr), context);
  }

  // SWP_NOSIZE keeps the window's size; it moves to 0, 0, topmost and visible.
  platform::SetScreenWindowPos(context.testWindow, platform::HWND_TOPMOST, 0, 0, 0, 0,
                               platform::SWP_NOSIZE | platform::SWP_SHOWWINDOW);
  HWND small[5] = {};
  if (variant == kOverlappedDraw) {
    RECT window{};
    platform::GetScreenWindowRect(context.testWindow, &window);
    SubWindowPlace places[5];
    SubWindowPlaces(window, places);
    for (int i = 0; i < 5; ++i) {
      small[i] = platform::CreateScreenWindow(kSubTestWindowClass, kSubTestWindowTitle,
                                              platform::WS_POPUP, places[i].x, places[i].y,
                                              places[i].width, places[i].height, mainWindow);
      // A small window that could not be made is skipped; the others are still shown.
      if (small[i] == 0) continue;
      platform::SetScreenWindowPos(small[i], platform::HWND_TOPMOST, places[i].x, places[i].y,
                                   places[i].width, places[i].height, platform::SWP_SHOWWINDOW);
    }
    for (HWND window : small)
      if (window != 0) platform::UpdateScreenWindow(window);
  }

  // A primary is drawn into under one lock held for the whole timing.
  report::ResultCode code = 0;
  // Unlocked afterwards only if the lock succeeded; a failed lock leaves code non-zero, so no
  // frame is drawn.
  bool primaryLocked = false;
  // For a primary the locked description (memory and pitch) replaces this copy; other kinds keep
  // the queried one.
  DDSURFACEDESC frameDesc = desc;
  if (kind == DDSCAPS_PRIMARYSURFACE) {
    code = LockSurfaceWait(surface, &frameDesc);
    primaryLocked = code == DD_OK;
  }
  const bool wobble = MayWobble(caps, context.destRect);

  uint32_t start = 0, end = 0;
  {
    // Whoever mirrors the screen repaints after the timing, not inside it.
    platform::ScreenChangeHold hold;
    start = platform::GetTickCount();
    for (int frame = 0; code == 0 && frame < frames; ++frame) {
      if (wobble) {
        // Alternates one pixel diagonally: a left of 0 moves to 1, then back to 0, and so on; the
        // moved rectangle stays in the context.
        const int step = context.destRect.left > 0 ? -1 : 1;
        context.destRect.left += step;
        context.destRect.right += step;
        context.destRect.top += step;
        context.destRect.bottom += step;
      }
      code = DrawTestFrame(surface, frameDesc, context);
      // Escape is checked after every successful frame, and the pending keys are discarded.
      if (code == 0 && ui::IsKeyDown(ui::VK_ESCAPE)) {
        ui::DiscardKeyboardInput();
        code = report::ERR_USERBREAK;
      }
    }
    end = platform::GetTickCount();
  }

  if (primaryLocked) ReportUnlockFailure(surface->Unlock(nullptr), context);
  if (millisecondsPerFrame != nullptr)
    *millisecondsPerFrame = static_cast<double>(end - start) / frames;
  for (HWND window : small)
    if (window != 0) platform::DestroyScreenWindow(window);
  ui::BringToTop(mainWindow);
  return code;
}

int FramesPerSecond(double milliseconds) {
  // Frames under 16.7 ms count as 60 per second (5 ms gives 60); otherwise 1000 / ms truncated, so
  // 20 ms gives 50.
  return milliseconds < 16.7 ? 60 : static_cast<int>(1000.0 / milliseconds);
}

}  // namespace engine
