// The test screen's windows on the emulated adapter: their backgrounds in the framebuffer, the
// order on the screen and what each leaves visible, blits clipped to a window's visible part,
// and the system palette of palette displays.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "ddraw/adapter.h"
#include "platform/window_system.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"

namespace {

using namespace ddraw;
using testsupport::Ref;

constexpr uint32_t kBlue = 0x00FF0000;  // GDI colours (0x00BBGGRR)
constexpr uint32_t kYellow = 0x0000FFFF;

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.Select("GENERIC.INI");  // 32 bits a pixel: scan-out shows colours exactly
    ASSERT_EQ(adapter::CreateDirectDraw(nullptr, directDraw_.out(), nullptr), DD_OK);
    ASSERT_EQ(directDraw_->SetCooperativeLevel(0, DDSCL_NORMAL), DD_OK);
    ASSERT_TRUE(platform::RegisterWindowClass({"BLUE", 0, kBlue, nullptr}));
    ASSERT_TRUE(platform::RegisterWindowClass({"YELLOW", 0, kYellow, nullptr}));
  }
  void TearDown() override {
    for (HWND w : created_) platform::DestroyScreenWindow(w);
    platform::UnregisterWindowClass("BLUE");
    platform::UnregisterWindowClass("YELLOW");
  }

  HWND Window(const char* cls, int x, int y, int w, int h, bool shown = true) {
    HWND window = platform::CreateScreenWindow(
        cls, "", platform::WS_POPUP | (shown ? platform::WS_VISIBLE : 0), x, y, w, h, 0);
    created_.push_back(window);
    return window;
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  Ref<IDirectDraw> directDraw_;
  std::vector<HWND> created_;
};

uint32_t At(int x, int y) {
  return platform::ScreenScanOut({x, y, x + 1, y + 1}).at(0);
}

int Area(const std::vector<RECT>& rects) {
  return std::accumulate(rects.begin(), rects.end(), 0, [](int sum, const RECT& r) {
    return sum + (r.right - r.left) * (r.bottom - r.top);
  });
}

TEST_F(WindowSystemTest, WindowsPaintTheirBackgroundAndLeaveVisibleWhatIsNotCovered) {
  const uint32_t before = At(300, 300);
  HWND big = Window("BLUE", 10, 20, 100, 80);
  EXPECT_EQ(At(10, 20), 0x0000FFu);
  EXPECT_EQ(At(109, 99), 0x0000FFu);
  EXPECT_EQ(At(110, 99), before);  // just outside
  EXPECT_EQ(Area(platform::VisibleScreenRects(big)), 100 * 80);

  HWND small = Window("YELLOW", 30, 30, 20, 20);
  ASSERT_TRUE(platform::SetScreenWindowPos(small, platform::HWND_TOPMOST, 0, 0, 0, 0,
                                           platform::SWP_NOMOVE | platform::SWP_NOSIZE));
  EXPECT_EQ(At(35, 35), 0xFFFF00u);
  EXPECT_EQ(Area(platform::VisibleScreenRects(big)), 100 * 80 - 20 * 20);
  // A new window that is not topmost stays below the topmost one.
  HWND middle = Window("BLUE", 0, 0, 60, 60);
  EXPECT_EQ(At(35, 35), 0xFFFF00u);
  EXPECT_EQ(Area(platform::VisibleScreenRects(middle)), 60 * 60 - 20 * 20);
  platform::DestroyScreenWindow(middle);

  // Going away uncovers the window below, which erases its background there.
  platform::DestroyScreenWindow(small);
  EXPECT_EQ(At(35, 35), 0x0000FFu);
  EXPECT_EQ(Area(platform::VisibleScreenRects(big)), 100 * 80);

  // Hidden, a window shows nothing; shown again off the screen's edge, only its part on it.
  ASSERT_TRUE(platform::ShowScreenWindow(big, false));
  EXPECT_TRUE(platform::VisibleScreenRects(big).empty());
  HWND late = Window("YELLOW", 0, 0, 10, 10, false);
  EXPECT_TRUE(platform::VisibleScreenRects(late).empty());
  std::optional<adapter::DisplayMode> mode = adapter::CurrentDisplayMode();
  ASSERT_TRUE(mode);
  ASSERT_TRUE(platform::SetScreenWindowPos(big, platform::HWND_TOP, mode->width - 40,
                                           mode->height - 30, 0, 0,
                                           platform::SWP_NOSIZE | platform::SWP_SHOWWINDOW));
  EXPECT_EQ(Area(platform::VisibleScreenRects(big)), 40 * 30);
  EXPECT_EQ(At(mode->width - 1, mode->height - 1), 0x0000FFu);
}

// A blit through a clipper bound to a window writes exactly the window's visible part of what the
// same blit without clipping writes.
TEST_F(WindowSystemTest, ABlitThroughTheClipperOfAWindowWritesOnlyWhereTheWindowCanBeSeen) {
  Ref<IDirectDrawSurface> primary, picture;
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(directDraw_->CreateSurface(&desc, primary.out(), nullptr), DD_OK);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  desc.dwWidth = 64;
  desc.dwHeight = 48;
  desc.ddpfPixelFormat = testsupport::Rgb(32, 0xFF0000, 0xFF00, 0xFF);
  ASSERT_EQ(directDraw_->CreateSurface(&desc, picture.out(), nullptr), DD_OK);
  DDSURFACEDESC locked;
  locked.dwSize = sizeof(locked);
  ASSERT_EQ(picture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  for (int y = 0; y < 48; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch);
    for (int x = 0; x < 64; ++x) row[x] = (x * 4) << 16 | (y * 5) << 8 | 0x40;
  }
  ASSERT_EQ(picture->Unlock(nullptr), DD_OK);

  // Stretched to 160 x 120 at (20, 20) without a clipper: the reference picture.
  RECT dest{20, 20, 180, 140};
  const RECT all{0, 0, 220, 180};
  ASSERT_EQ(primary->Blt(&dest, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  const std::vector<uint32_t> reference = platform::ScreenScanOut(all);

  // The window covers part of the destination; a topmost window covers part of the window.
  HWND window = Window("BLUE", 50, 40, 100, 90);
  HWND cover = Window("YELLOW", 60, 50, 30, 30);
  platform::SetScreenWindowPos(cover, platform::HWND_TOPMOST, 0, 0, 0, 0,
                               platform::SWP_NOMOVE | platform::SWP_NOSIZE);
  const std::vector<uint32_t> windows = platform::ScreenScanOut(all);
  Ref<IDirectDrawClipper> clipper;
  ASSERT_EQ(directDraw_->CreateClipper(0, clipper.out(), nullptr), DD_OK);
  ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
  ASSERT_EQ(primary->SetClipper(clipper.get()), DD_OK);
  ASSERT_EQ(primary->Blt(&dest, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  const std::vector<uint32_t> clipped = platform::ScreenScanOut(all);

  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 220; ++x) {
      const bool inWindow = x >= 50 && x < 150 && y >= 40 && y < 130;
      const bool covered = x >= 60 && x < 90 && y >= 50 && y < 80;
      const size_t i = static_cast<size_t>(y) * 220 + x;
      const uint32_t expected = inWindow && !covered ? reference[i] : windows[i];
      ASSERT_EQ(clipped[i], expected) << x << "," << y;
    }
  }

  // A hidden window shows nothing: the blit succeeds and writes nothing.
  platform::ShowScreenWindow(window, false);
  ASSERT_EQ(primary->Blt(&dest, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(platform::ScreenScanOut(all), clipped);
  primary->SetClipper(nullptr);
}

TEST_F(WindowSystemTest, PaletteDisplaysReserveTheStaticColoursUnlessReleased) {
  machine_.Select("PAL8.INI");
  directDraw_.reset();
  ASSERT_EQ(adapter::CreateDirectDraw(nullptr, directDraw_.out(), nullptr), DD_OK);
  ASSERT_EQ(platform::DisplayPaletteSize(), 256);
  const std::vector<uint32_t> system = adapter::ScreenPalette();
  const std::vector<uint32_t> grey(254, 0x04808080);

  // With the static colours reserved only 10 to 245 take the logical palette.
  EXPECT_EQ(platform::RealizePaletteEntries(1, grey), 236);
  EXPECT_EQ(adapter::ScreenPalette()[9], system[9]);
  EXPECT_EQ(adapter::ScreenPalette()[10], 0x808080u);
  EXPECT_EQ(platform::SetSystemPaletteUse(platform::SYSPAL_NOSTATIC), platform::SYSPAL_STATIC);
  EXPECT_EQ(platform::RealizePaletteEntries(1, grey), 254);
  EXPECT_EQ(adapter::ScreenPalette()[1], 0x808080u);
  EXPECT_EQ(adapter::ScreenPalette()[0], system[0]);
  EXPECT_EQ(adapter::ScreenPalette()[255], system[255]);
  // Back to static use: the static colours are the system's again.
  EXPECT_EQ(platform::SetSystemPaletteUse(platform::SYSPAL_STATIC), platform::SYSPAL_NOSTATIC);
  EXPECT_EQ(adapter::ScreenPalette()[1], system[1]);
  EXPECT_EQ(adapter::ScreenPalette()[250], system[250]);
  EXPECT_EQ(platform::GetSystemPaletteEntries(1, 2), (std::vector<uint32_t>{system[1], system[2]}));
  EXPECT_TRUE(platform::GetSystemPaletteEntries(250, 10).empty());

  machine_.Select("GENERIC.INI");
  directDraw_.reset();
  ASSERT_EQ(adapter::CreateDirectDraw(nullptr, directDraw_.out(), nullptr), DD_OK);
  EXPECT_EQ(platform::DisplayPaletteSize(), 0);
  EXPECT_EQ(platform::SetSystemPaletteUse(platform::SYSPAL_NOSTATIC), 0);
}

}  // namespace
