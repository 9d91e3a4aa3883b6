/*
 * Builds and tears down what one surface-type benchmark needs, first for the type and then for
 * each test mode. CreateTestSurfaces resets the context, makes a primary surface with a clipper
 * for off-screen and overlay kinds (or sets up the test palette for primary kinds), then makes the
 * surface under test. InitTestDraw allocates a zeroed picture buffer, creates the test window,
 * binds the primary's clipper to it and records the destination rectangle. ExitTestDraw undoes a
 * mode and ReleaseTestSurfaces undoes the type. The test palette is process-wide state behind
 * Palette(): it is saved on the first setup and restored at most once.
 */
#include "engine/test_surfaces.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/surface_catalogue.h"
#include "engine/surface_color.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/test_palette.h"
#include "report/result_log.h"

namespace engine {

using namespace ddraw;

namespace {

// The test palette while it is in use: its entries and the system entries it replaced.
struct TestPalette {
  // Set only by SetupTestPalette when it has entries to realize; it makes the system entries be
  // saved once and restored once.
  bool inUse = false;
  std::vector<uint32_t> entries;
  // The system entries from index 1 onward, as many as the test palette has, read before the first
  // test palette is realized.
  std::vector<uint32_t> saved;
};

// A function-local static, so every caller shares one palette state, built on first use.
TestPalette& Palette() {
  static TestPalette palette;
  return palette;
}

// Lines reach the log only while the engine's debug switch is non-zero; otherwise these traces,
// errors included, are silent.
void Trace(ui::EditBox* log, const char* text) {
  if (EngineSwitches().debug != 0) report::AppendLogText(log, text, 1);
}

// The primary surface with its clipper, into the context. 0 or the code of the failing call.
HRESULT CreatePrimaryWithClipper(IDirectDraw* directDraw, TestDrawContext& context) {
  // Only the caps are flagged, so the primary takes the display's own size and format.
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(DDSURFACEDESC);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  HRESULT result = directDraw->CreateSurface(&desc, &context.primary, nullptr);
  if (result != DD_OK) {
    // Cleared so that the caller's ReleaseTestSurfaces does not release a surface that was never
    // made.
    context.primary = nullptr;
    Trace(context.resultWindow, "ERROR creating Primary Surface");
    return result;
  }
  Trace(context.resultWindow, "Primary surface created");
  IDirectDrawClipper* clipper = nullptr;
  result = directDraw->CreateClipper(0, &clipper, nullptr);
  // The primary stays in the context here; the caller's ReleaseTestSurfaces frees it.
  if (result != DD_OK) {
    Trace(context.resultWindow, "ERROR creating primary clipper");
    return result;
  }
  result = context.primary->SetClipper(clipper);
  // The primary holds the clipper now (or nobody needs it).
  clipper->Release();
  if (result != DD_OK) Trace(context.resultWindow, "ERROR setting primary clipper");
  return result;
}

}  // namespace

report::ResultCode CreateTestSurfaces(IDirectDraw* directDraw, const DDSURFACEDESC& desc,
                                      IDirectDrawSurface** surface, TestDrawContext& context,
                                      ui::EditBox* resultWindow) {
  // Resetting drops everything left by an earlier type; the unique_ptr frees an old buffer.
  context = TestDrawContext{};
  context.directDraw = directDraw;
  context.resultWindow = resultWindow;
  *surface = nullptr;
  const DWORD kind = SurfaceKind(desc);
  if (kind == DDSCAPS_OFFSCREENPLAIN || kind == DDSCAPS_OVERLAY) {
    HRESULT result = CreatePrimaryWithClipper(directDraw, context);
    if (result != DD_OK) {
      ReleaseTestSurfaces(directDraw, nullptr, context);
      return result;
    }
    // The whole picture surface is the source of every Blt or overlay update.
    context.sourceRect = {0, 0, kSurfaceWidth, kSurfaceHeight};
    if (kind == DDSCAPS_OVERLAY) {
      // The overlay shows only where the test window's background can be seen.
      DDCOLORKEY key;
      // Equal low and high values make the key match exactly one colour: the background converted
      // into the primary's pixel format.
      key.dwColorSpaceLowValue = key.dwColorSpaceHighValue =
          SurfaceColorValue(context.primary, kTestWindowBackground);
      result = context.primary->SetColorKey(DDCKEY_DESTOVERLAY, &key);
      if (result != DD_OK) {
        ReleaseTestSurfaces(directDraw, nullptr, context);
        return result;
      }
    }
  } else if (kind == DDSCAPS_PRIMARYSURFACE) {
    // No separate primary is made here, so context.primary stays null and InitTestDraw binds no
    // clipper.
    SetupTestPalette(0);
  } else {
    // Nothing has been made yet, so nothing is released.
    return E_NOTIMPL;
  }
  // A copy, because CreateSurface takes a modifiable description.
  DDSURFACEDESC request = desc;
  HRESULT result = directDraw->CreateSurface(&request, surface, nullptr);
  if (result != DD_OK) {
    *surface = nullptr;
    // With a null surface only the primary, its clipper and the palette are released.
    ReleaseTestSurfaces(directDraw, nullptr, context);
    return result;
  }
  return 0;
}

void ReleaseTestSurfaces(IDirectDraw* directDraw, IDirectDrawSurface** surface,
                         TestDrawContext& context) {
  if (surface != nullptr && *surface != nullptr) {
    IDirectDrawPalette* palette = nullptr;
    // GetPalette adds a reference, which the Release below returns.
    if ((*surface)->GetPalette(&palette) == DD_OK && palette != nullptr) {
      // Detached (the surface's reference) and released (the one GetPalette gave).
      (*surface)->SetPalette(nullptr);
      palette->Release();
    }
    (*surface)->Release();
    *surface = nullptr;
  }
  if (context.primary != nullptr) {
    IDirectDrawClipper* clipper = nullptr;
    if (context.primary->GetClipper(&clipper) == DD_OK && clipper != nullptr) {
      // Detached first, so that releasing the primary does not release it a second time.
      context.primary->SetClipper(nullptr);
      clipper->Release();
    }
    context.primary->Release();
    context.primary = nullptr;
  }
  // A primary type's test palette lasts from CreateTestSurfaces over all its modes to here.
  RestoreTestPalette(0);
}

report::ResultCode ReadSurfaceAndDriver(IDirectDraw* directDraw, IDirectDrawSurface* surface,
                                        DDSURFACEDESC* desc, DDCAPS* caps) {
  // dwSize must be set before each query, and both queries need it.
  desc->dwSize = sizeof(DDSURFACEDESC);
  HRESULT result = surface->GetSurfaceDesc(desc);
  if (result != DD_OK) return result;
  caps->dwSize = sizeof(DDCAPS);
  return directDraw->GetCaps(caps, nullptr);
}

bool PlacesDestinationsAnywhere(const DDCAPS& caps) {
  // An alignment of 1 means any pixel; a driver demanding, say, 4 gets false.
  return (caps.dwCaps & DDCAPS_ALIGNBOUNDARYDEST) == 0 || caps.dwAlignBoundaryDest == 1;
}

report::ResultCode InitTestDraw(IDirectDraw* directDraw, IDirectDrawSurface* surface,
                                TestDrawContext& context, int width, int height) {
  DDSURFACEDESC desc;
  DDCAPS caps;
  HRESULT result = ReadSurfaceAndDriver(directDraw, surface, &desc, &caps);
  if (result != DD_OK) return result;
  // The window is a pixel larger than the picture for the one-pixel wobble of the draws.
  const bool growWindow = PlacesDestinationsAnywhere(caps);

  // The screen size as the 16-bit values the test sizes are clamped to.
  const int screenWidth = static_cast<uint16_t>(EngineScreenWidth());
  const int screenHeight = static_cast<uint16_t>(EngineScreenHeight());
  // A negative size becomes 0; a 2000-pixel width on a 1024-pixel screen becomes 1024.
  width = std::clamp(width, 0, screenWidth);
  height = std::clamp(height, 0, screenHeight);

  const int depth = PixelFormatBitDepth(desc.ddpfPixelFormat);
  size_t bytes = 0;
  switch (SurfaceKind(desc)) {
    case DDSCAPS_OFFSCREENPLAIN:
    case DDSCAPS_OVERLAY:
      // One picture at the surface size: a 16-bit type needs 16 x 352 x 288 / 8 = 202752 bytes.
      bytes = static_cast<size_t>(depth) * kSurfaceWidth * kSurfaceHeight / 8;
      // IF09 adds a plane of 352 x 288 / 16 = 6336 bytes.
      if ((desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) &&
          desc.ddpfPixelFormat.dwFourCC == MakeFourCC('I', 'F', '0', '9')) {
        bytes += kSurfaceWidth * kSurfaceHeight / 16;
      }
      break;
    case DDSCAPS_PRIMARYSURFACE:
      // At least the picture's size, so the unscaled file fits even in a smaller mode: 640 x 480
      // at 8 bits gives 307200 bytes, 320 x 240 at 16 bits gives 202752.
      bytes = static_cast<size_t>(depth) * std::max<int>(height, kSurfaceHeight) *
              std::max<int>(width, kSurfaceWidth) / 8;
      break;
    default:
      return E_NOTIMPL;
  }
  // With nothrow a failure yields null instead of throwing; the size is at least 1 and the
  // trailing () zero-fills the buffer.
  context.testBuffer.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]());
  if (!context.testBuffer) {
    // The window is still 0 here, so ExitTestDraw only has the buffer state to clear.
    ExitTestDraw(directDraw, surface, context);
    return report::ERR_PICTUREMEMORY;
  }
  context.testBufferBytes = bytes;
  context.testBufferPointer = context.testBuffer.get();

  // A 640-pixel mode gets a 641-pixel window, but a mode already as wide as the screen keeps the
  // screen's width.
  const int windowWidth = growWindow ? std::min(width + 1, screenWidth) : width;
  const int windowHeight = growWindow ? std::min(height + 1, screenHeight) : height;
  context.testWindow = platform::CreateScreenWindow(
      kTestWindowClass, kTestWindowTitle, platform::WS_POPUP, platform::CW_USEDEFAULT,
      platform::CW_USEDEFAULT, windowWidth, windowHeight, EngineMainWindow());
  if (context.testWindow == 0) {
    ExitTestDraw(directDraw, surface, context);
    return report::ERR_TESTWINDOW;
  }

  // Only off-screen and overlay kinds have a primary; binding its clipper to the test window keeps
  // their draws inside it.
  if (context.primary != nullptr) {
    IDirectDrawClipper* clipper = nullptr;
    result = context.primary->GetClipper(&clipper);
    if (result == DD_OK) {
      // GetClipper returned a reference, which is released once the window is bound.
      result = clipper->SetHWnd(0, context.testWindow);
      clipper->Release();
    }
    if (result != DD_OK) {
      ExitTestDraw(directDraw, surface, context);
      return result;
    }
  }
  RECT window{};
  platform::GetScreenWindowRect(context.testWindow, &window);
  // The test size, not the window size, so the wobble pixel lies outside the rectangle; the origin
  // is the window's screen position.
  context.destRect = {window.left, window.top, window.left + width, window.top + height};
  return 0;
}

void ExitTestDraw(IDirectDraw* directDraw, IDirectDrawSurface* surface, TestDrawContext& context) {
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(DDSURFACEDESC);
  // The overlay is hidden with the same rectangles the mode showed it with.
  if (surface != nullptr && surface->GetSurfaceDesc(&desc) == DD_OK &&
      SurfaceKind(desc) == DDSCAPS_OVERLAY) {
    surface->UpdateOverlay(&context.sourceRect, context.primary, &context.destRect, DDOVER_HIDE,
                           nullptr);
  }
  if (context.testWindow != 0) {
    // The test palette stays for the surface type's next mode; ReleaseTestSurfaces gives it back.
    platform::DestroyScreenWindow(context.testWindow);
    context.testWindow = 0;
  }
  if (context.testBuffer) {
    context.testBuffer.reset();
    context.testBufferBytes = 0;
    context.testBufferPointer = nullptr;
  }
}

void SetupTestPalette(HWND window) {
  TestPalette& palette = Palette();
  // TestPaletteEntries gives nothing for a display without a palette, and then nothing changes.
  const int size = platform::DisplayPaletteSize();
  std::vector<uint32_t> entries = TestPaletteEntries(size);
  if (entries.empty()) return;
  // A repeat call while in use keeps the first saved entries, so restoring gives back the system's
  // colours, not an earlier test palette.
  if (!palette.inUse) {
    palette.saved = platform::GetSystemPaletteEntries(1, static_cast<int>(entries.size()));
    palette.inUse = true;
  }
  palette.entries = std::move(entries);
  // Static colours are released before realizing so the test entries can take those slots too.
  platform::SetSystemPaletteUse(platform::SYSPAL_NOSTATIC);
  platform::RealizePaletteEntries(1, palette.entries);
}

void RestoreTestPalette(HWND window) {
  TestPalette& palette = Palette();
  if (!palette.inUse) return;
  platform::SetSystemPaletteUse(platform::SYSPAL_STATIC);
  // The saved entries go back from index 1; the reset then clears inUse and both lists.
  palette.entries = palette.saved;
  platform::RealizePaletteEntries(1, palette.entries);
  palette = TestPalette{};
}

bool TestPaletteInUse() {
  return Palette().inUse;
}

RECT LogoRect(int width, int height) {
  // Height-led first (5 pixels top and bottom), then width-led when too wide: 60 x 40 gives h 30,
  // w 90 ≥ 50, so w 50, h 16, left 5, top 12.
  int h = height - 10;
  int w = 3 * h;
  if (3 * h >= width - 10) {
    w = width - 10;
    h = w / 3;
  }
  const int left = (width - w) / 2;
  const int top = (height - h) / 2;
  return {left, top, left + w, top + h};
}

void SubTestWindowProc(HWND window, platform::WindowPainter& painter) {
  const platform::MonoBitmap* logo = EngineLogo();
  // Without a logo nothing is painted, not even the background.
  if (logo == nullptr) return;
  const RECT area = painter.Area();
  painter.FillRect(area, kSubTestWindowBackground);
  RECT logoRect = LogoRect(area.right - area.left, area.bottom - area.top);
  // A tiny area (height 10 or less gives h ≤ 0) keeps the white fill but no logo.
  if (logoRect.right <= logoRect.left || logoRect.bottom <= logoRect.top) return;
  // LogoRect is relative to the area, so it is shifted by the area's corner.
  logoRect = {logoRect.left + area.left, logoRect.top + area.top, logoRect.right + area.left,
              logoRect.bottom + area.top};
  // The left 301 x 99 pixels of the logo.
  const RECT source{0, 0, std::min(301, logo->width), std::min(99, logo->height)};
  painter.StretchMonoBitmap(*logo, source, logoRect);
}

}  // namespace engine
