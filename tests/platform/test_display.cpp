// The display services without the emulated adapter: the dummy display that answers while no
// display device is installed, the tick counter on a fake clock, DDRAW.DLL handing out the
// installed device's DirectDraw, and the window system on a device's hooks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/abi/ddraw.h"
#include "platform/atoms.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/display/device.h"
#include "platform/module.h"
#include "platform/window_system.h"
#include "support/ddraw_helpers.h"
#include "support/fake_clock.h"

namespace {

using ddraw::RECT;
namespace module = platform::module;

TEST(DummyDisplayTest, HasNoScreenNoPaletteNoAtomsAndNoDirectDraw) {
  platform::DisplayMode mode;
  EXPECT_FALSE(platform::GetDisplayMode(&mode));
  EXPECT_EQ(platform::DisplayDriverError(), "");
  EXPECT_TRUE(platform::ScreenScanOut({0, 0, 8, 8}).empty());
  EXPECT_EQ(platform::DisplayPaletteSize(), 0);
  EXPECT_TRUE(platform::GetSystemPaletteEntries(0, 1).empty());
  EXPECT_EQ(platform::SetSystemPaletteUse(platform::SYSPAL_NOSTATIC), 0);
  EXPECT_FALSE(platform::GlobalFindAtom("TAVO_DRIVER"));
  void* object = &mode;
  EXPECT_EQ(platform::CreateDirectDraw(nullptr, &object, nullptr), ddraw::DDERR_NODIRECTDRAWHW);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(platform::GetScreenDC(), platform::kNoScreenDC);
  EXPECT_EQ(platform::ExtEscape(platform::kNoScreenDC, 3075, 0, nullptr, 0, nullptr),
            platform::kEscapeRefused);
}

TEST(DisplayDeviceTest, TheTickCounterFollowsAFakeClock) {
  testsupport::FakeClock clock;
  clock.Set(5'000'999);
  EXPECT_EQ(platform::GetTickCount(), 5000u);
  platform::Sleep(40);
  EXPECT_EQ(clock.Microseconds(), 5'040'999u);
  EXPECT_EQ(platform::GetTickCount(), 5040u);
  platform::Sleep(3'600'000);  // an hour passes at once
  EXPECT_EQ(clock.Microseconds(), 3'605'040'999u);
  clock.Set((uint64_t{1} << 32) * 1000 + 7'000);  // the counter wraps at 2^32
  EXPECT_EQ(platform::GetTickCount(), 7u);
  EXPECT_EQ(platform::module::HostTable().getTickCount(), 7u);  // what the modules read
}

ddraw::DDPIXELFORMAT sentinel;  // stands for a DirectDraw object of the test's device

TEST(DisplayDeviceTest, DDrawDllHandsOutTheInstalledDevicesDirectDraw) {
  using Create = ddraw::DirectDrawCreateFn;
  // Loaded by hand, the module has no host: no DirectDraw.
  void* bare = dlopen(VIDPROBE_DDRAW_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bare, nullptr) << dlerror();
  auto create = reinterpret_cast<Create>(dlsym(bare, "DirectDrawCreate"));
  ASSERT_NE(create, nullptr);
  ddraw::IDirectDraw* object = nullptr;
  EXPECT_EQ(create(nullptr, &object, nullptr), ddraw::DDERR_NODIRECTDRAWHW);

  // Loaded as modules are, it forwards to the installed device, and to the dummy without one.
  uint32_t error = 0;
  module::ModuleHandle loaded = module::Load(VIDPROBE_DDRAW_MODULE, &error);
  ASSERT_NE(loaded, nullptr) << error;
  create = reinterpret_cast<Create>(module::GetExport(loaded, "DirectDrawCreate"));
  ASSERT_NE(create, nullptr);
  platform::DisplayDevice device = platform::DummyDisplayDevice();
  device.directDrawCreate = [](void*, void** made, void*) {
    *made = &sentinel;
    return ddraw::DD_OK;
  };
  platform::SetDisplayDevice(&device);
  EXPECT_EQ(create(nullptr, &object, nullptr), ddraw::DD_OK);
  EXPECT_EQ(static_cast<void*>(object), &sentinel);
  platform::SetDisplayDevice(nullptr);
  EXPECT_EQ(create(nullptr, &object, nullptr), ddraw::DDERR_NODIRECTDRAWHW);
  EXPECT_EQ(object, nullptr);
  module::Free(loaded);
  dlclose(bare);
}

// What the window system asked the test's device to fill.
struct Fill {
  std::vector<RECT> rects;
  uint32_t colour = 0;
};
std::vector<Fill> fills;

// A 100 x 80 display with 256 colours that records the fills.
platform::DisplayDevice RecordingDevice() {
  platform::DisplayDevice device = platform::DummyDisplayDevice();
  device.displayMode = [](VidprobeDisplayMode* mode) {
    *mode = {100, 80, 8, 256};
    return 1;
  };
  device.screenSize = [](int32_t* width, int32_t* height) {
    *width = 100;
    *height = 80;
    return 1;
  };
  device.fillRects = [](const VidprobeRect* rects, size_t count, uint32_t colour) {
    Fill fill{{}, colour};
    for (size_t i = 0; i < count; ++i)
      fill.rects.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    fills.push_back(fill);
  };
  return device;
}

TEST(DisplayDeviceTest, WindowsAreLaidOutOnTheDevicesScreenAndPaintedThroughItsHooks) {
  platform::DisplayDevice device = RecordingDevice();
  platform::SetDisplayDevice(&device);
  platform::DisplayMode mode;
  ASSERT_TRUE(platform::GetDisplayMode(&mode));
  EXPECT_EQ(mode.width, 100);
  EXPECT_EQ(mode.height, 80);
  EXPECT_EQ(mode.bitsPerPixel, 8);
  EXPECT_EQ(platform::DisplayPaletteSize(), 256);

  ASSERT_TRUE(platform::RegisterWindowClass({"RECORDED", 0, 0x00112233, nullptr}));
  const auto shown = platform::WS_POPUP | platform::WS_VISIBLE;
  const ddraw::HWND corner = platform::CreateScreenWindow("RECORDED", "", shown, 90, 70, 20, 20, 0);
  EXPECT_EQ(platform::VisibleScreenRects(corner), (std::vector<RECT>{{90, 70, 100, 80}}));
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rects, (std::vector<RECT>{{90, 70, 100, 80}}));
  EXPECT_EQ(fills[0].colour, 0x00112233u);

  // A device built with a shorter table: the hooks beyond its size are the dummy's.
  fills.clear();
  device.size = offsetof(platform::DisplayDevice, fillRects);
  const ddraw::HWND small = platform::CreateScreenWindow("RECORDED", "", shown, 0, 0, 10, 10, 0);
  EXPECT_EQ(platform::VisibleScreenRects(small), (std::vector<RECT>{{0, 0, 10, 10}}));
  EXPECT_TRUE(fills.empty());

  // Taken away: the dummy display again, on whose plane nothing is cut off.
  platform::SetDisplayDevice(nullptr);
  EXPECT_FALSE(platform::GetDisplayMode(&mode));
  EXPECT_EQ(platform::VisibleScreenRects(corner), (std::vector<RECT>{{90, 70, 110, 90}}));
  EXPECT_TRUE(platform::DestroyScreenWindow(corner));
  EXPECT_TRUE(platform::DestroyScreenWindow(small));
  EXPECT_TRUE(platform::UnregisterWindowClass("RECORDED"));
}

// What the test's device was asked to escape.
struct Escaped {
  int32_t number = 0;
  size_t inSize = 0;
  const void* in = nullptr;
  size_t outSize = 0;
  void* out = nullptr;
};
std::vector<Escaped> escapes;

TEST(DisplayDeviceTest, EscapesGoToTheDeviceThroughAScreenDeviceContext) {
  escapes.clear();
  platform::DisplayDevice device = RecordingDevice();
  device.escape = [](int32_t number, size_t inSize, const void* in, size_t outSize, void* out) {
    escapes.push_back({number, inSize, in, outSize, out});
    return int32_t{-7};
  };
  platform::SetDisplayDevice(&device);
  const platform::ScreenDC first = platform::GetScreenDC();
  const platform::ScreenDC second = platform::GetScreenDC();
  ASSERT_NE(first, platform::kNoScreenDC);
  ASSERT_NE(second, platform::kNoScreenDC);
  EXPECT_NE(first, second);
  const uint8_t in[20] = {};
  uint8_t out[4] = {};
  EXPECT_EQ(platform::ExtEscape(first, 3075, sizeof in, in, sizeof out, out), -7);
  ASSERT_EQ(escapes.size(), 1u);
  EXPECT_EQ(escapes[0].number, 3075);
  EXPECT_EQ(escapes[0].inSize, sizeof in);
  EXPECT_EQ(escapes[0].in, in);
  EXPECT_EQ(escapes[0].outSize, sizeof out);
  EXPECT_EQ(escapes[0].out, out);

  // A device context given back, or one never handed out, reaches nothing.
  platform::ReleaseScreenDC(first);
  EXPECT_EQ(platform::ExtEscape(first, 3075, sizeof in, in, 0, nullptr), platform::kEscapeRefused);
  EXPECT_EQ(
      platform::ExtEscape(static_cast<platform::ScreenDC>(0x7777), 3075, sizeof in, in, 0, nullptr),
      platform::kEscapeRefused);
  EXPECT_EQ(escapes.size(), 1u);

  // A device whose table ends before the escape hook refuses every escape.
  device.size = offsetof(platform::DisplayDevice, escape);
  EXPECT_EQ(platform::ExtEscape(second, 3075, sizeof in, in, 0, nullptr), platform::kEscapeRefused);
  EXPECT_EQ(escapes.size(), 1u);
  platform::ReleaseScreenDC(second);

  // A device without a screen has no device context to give.
  device.displayMode = [](VidprobeDisplayMode*) { return 0; };
  EXPECT_EQ(platform::GetScreenDC(), platform::kNoScreenDC);
  platform::SetDisplayDevice(nullptr);
}

}  // namespace

namespace {

// While a measurement holds the screen's changes, whoever watches the screen is not called (its
// repaint would be timed); afterwards it is told once, and only if something changed.
TEST(ScreenChangeHoldTest, TheWatcherHearsOnceAfterTheHold) {
  static int calls = 0;
  calls = 0;
  platform::SetScreenChangeObserver([] { ++calls; });
  platform::NoteScreenChange();
  EXPECT_EQ(calls, 1);
  {
    platform::ScreenChangeHold hold;
    {
      platform::ScreenChangeHold inner;
      for (int i = 0; i < 100; ++i) platform::NoteScreenChange();
    }
    EXPECT_EQ(calls, 1);  // the outer hold is still on
  }
  EXPECT_EQ(calls, 2);
  { platform::ScreenChangeHold nothingChanged; }
  EXPECT_EQ(calls, 2);
  platform::SetScreenChangeObserver(nullptr);
}

}  // namespace
