// What one benchmark of one surface type needs: the primary surface with its clipper (and the
// overlay colour key), the surface under test, the test palette of palette displays, and for
// each test mode the picture buffer and the test window. The benchmark and the surface analysis
// use them in a fixed order:
//   CreateTestSurfaces, then for each test mode InitTestDraw ... ExitTestDraw, then
//   ReleaseTestSurfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/abi/ddraw.h"
#include "platform/window_system.h"
#include "report/result_codes.h"

namespace ui {
class EditBox;
}

namespace engine {

// The test window's class and title, and the small windows' (laid over it in the overlapped
// draw test).
inline constexpr char kTestWindowClass[] = "DDRAWTESTCLASS";
inline constexpr char kTestWindowTitle[] = "DDRAWTestMain";
inline constexpr char kSubTestWindowClass[] = "DDRAWSUBTESTCLASS";
inline constexpr char kSubTestWindowTitle[] = "DCITestSub";
// The test window's background: the overlay shows where the primary surface holds it.
inline constexpr uint32_t kTestWindowBackground = 0x00808000;  // RGB(0, 128, 128)
inline constexpr uint32_t kSubTestWindowBackground = 0x00FFFFFF;

// One benchmark in progress (cleared by CreateTestSurfaces).
struct TestDrawContext {
  std::unique_ptr<uint8_t[]> testBuffer;  // the test picture, in the surface's pixel format
  size_t testBufferBytes = 0;
  uint8_t* testBufferPointer = nullptr;
  ddraw::HWND testWindow = 0;
  ui::EditBox* resultWindow = nullptr;  // DEBUG lines and errors
  ddraw::RECT destRect{};               // the test window's screen rectangle, test mode size
  ddraw::RECT sourceRect{};             // 0, 0, kSurfaceWidth, kSurfaceHeight
  ddraw::IDirectDrawSurface* primary = nullptr;  // off-screen and overlay tests only
  ddraw::IDirectDraw* directDraw = nullptr;
};

// Creates the surfaces for a surface type: off-screen and overlay types get a primary surface
// with a clipper (overlays also the destination colour key of the test window's background);
// primary types put the test palette on a palette display. Then the surface under test. 0, the
// DirectDraw code of the failing call (what was made is released), or E_NOTIMPL for a
// description of no known kind.
report::ResultCode CreateTestSurfaces(ddraw::IDirectDraw* directDraw,
                                      const ddraw::DDSURFACEDESC& desc,
                                      ddraw::IDirectDrawSurface** surface, TestDrawContext& context,
                                      ui::EditBox* resultWindow);
// Releases the surface under test (when given and present, with its palette) and the context's
// primary surface with its clipper, and gives the system its palette back when a primary type
// had put the test palette on the display.
void ReleaseTestSurfaces(ddraw::IDirectDraw* directDraw, ddraw::IDirectDrawSurface** surface,
                         TestDrawContext& context);

// The description of the surface and the driver's capabilities, as a test mode needs them. 0 or
// the code of the failing call.
report::ResultCode ReadSurfaceAndDriver(ddraw::IDirectDraw* directDraw,
                                        ddraw::IDirectDrawSurface* surface,
                                        ddraw::DDSURFACEDESC* desc, ddraw::DDCAPS* caps);
// True when the driver places destinations anywhere (no boundary alignment, or one of 1): then
// the test window is a pixel larger than the picture and the picture moves by a pixel between
// frames.
bool PlacesDestinationsAnywhere(const ddraw::DDCAPS& caps);

// Prepares one test mode of width x height (cut to the screen): the picture buffer, the test
// window (hidden, at the screen's top left corner; one pixel larger each way unless the driver
// aligns destinations), the clipper bound to it and the destination rectangle. 0 or a result
// code; a failure releases what this call made.
report::ResultCode InitTestDraw(ddraw::IDirectDraw* directDraw, ddraw::IDirectDrawSurface* surface,
                                TestDrawContext& context, int width, int height);
// Ends a test mode: hides an overlay, destroys the window, frees the buffer. The test palette
// stays for the next mode.
void ExitTestDraw(ddraw::IDirectDraw* directDraw, ddraw::IDirectDrawSurface* surface,
                  TestDrawContext& context);

// The test palette of palette displays (a 3-3-2 colour cube on 256 colours, 14 colours on 16),
// realized with the static colours released; nothing on other displays. RestoreTestPalette
// gives the system its colours back.
void SetupTestPalette(ddraw::HWND window);
void RestoreTestPalette(ddraw::HWND window);
// True while the test palette is in use.
bool TestPaletteInUse();

// The small test windows' paint procedure: white, with the logo centred in a 3 : 1 frame.
void SubTestWindowProc(ddraw::HWND window, platform::WindowPainter& painter);

// The logo's rectangle for a paint area of width x height (relative to the area's corner):
// 5 pixels' margin, aspect ratio 3 : 1.
ddraw::RECT LogoRect(int width, int height);

}  // namespace engine
