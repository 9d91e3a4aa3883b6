// The objects of one benchmark: the order in which the surfaces, clipper and colour key are made
// and released (with a recording DirectDraw that can fail any call), the test window and buffer of
// a test mode, the test palette, and, on the emulated adapter, what the screen shows: the test
// window's background as the overlay's colour key, the small windows' logo, the overlay hidden
// again at the end of a mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ddraw/adapter.h"
#include "engine/surface_catalogue.h"
#include "engine/test_engine.h"
#include "engine/test_surfaces.h"
#include "platform/ui/headless.h"
#include "platform/window_system.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/unsupported_ddraw.h"

namespace {

using namespace ddraw;
using testsupport::FourCC;
using testsupport::Ref;

// The fake tells surface kinds apart by comparing dwCaps with these exact combinations, so a
// primary under test must carry exactly kPri's bits for FakeDirectDraw to treat it as the test
// surface.
constexpr DWORD kOff = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
constexpr DWORD kOvl = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
constexpr DWORD kPri = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;

// A primary gets only its caps, because its size and format come from the screen; any other kind
// is fixed at the 352 x 288 picture size with the given pixel format.
DDSURFACEDESC Describe(DWORD caps, const DDPIXELFORMAT& format) {
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = caps;
  if (!(caps & DDSCAPS_PRIMARYSURFACE)) {
    desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 352;
    desc.dwHeight = 288;
    desc.ddpfPixelFormat = format;
  }
  return desc;
}

// ---------------------------------------------------------------------------------------------
// A DirectDraw that writes down every call, fails the one it is told to, and counts its live
// objects.

struct Recorder {
  // Every call and every free, in the order they happen, so a test can compare the whole sequence
  // as one joined string.
  std::vector<std::string> calls;
  // Matched against the whole call text, so "SetColorKey destoverlay" fails only that flag and
  // "CreateSurface primary" fails only the primary.
  std::string failing;  // the call that answers DDERR_GENERIC
  // Goes up when a fake clipper or surface is built and down when its last reference goes; zero
  // after a release means nothing was leaked.
  int live = 0;
  DDSURFACEDESC testDesc;  // what the surface under test describes
  DDCAPS caps;

  HRESULT Call(const std::string& call) {
    calls.push_back(call);
    return call == failing ? DDERR_GENERIC : DD_OK;
  }
};

// Starts with one reference and deletes itself on the last Release, recording "free clipper"; the
// private destructor leaves Release as the only way to end it.
class FakeClipper final : public IDirectDrawClipper {
 public:
  explicit FakeClipper(Recorder& r) : r_(r) { ++r_.live; }
  DWORD AddRef() override { return ++refs_; }
  DWORD Release() override {
    if (--refs_ == 0) {
      r_.calls.push_back("free clipper");
      --r_.live;
      delete this;
      return 0;
    }
    return refs_;
  }
  // The window is stored before the recorder answers, so a failing binding still leaves it
  // recorded.
  HRESULT SetHWnd(DWORD, HWND window) override {
    window_ = window;
    return r_.Call("SetHWnd");
  }
  HRESULT GetHWnd(HWND* window) override {
    *window = window_;
    return DD_OK;
  }

 private:
  ~FakeClipper() = default;
  Recorder& r_;
  DWORD refs_ = 1;
  HWND window_ = 0;
};

// Its name ("primary" or "test surface") appears in the free entry; the last Release also drops
// the clipper it still holds.
class FakeSurface final : public testsupport::UnsupportedSurface {
 public:
  FakeSurface(Recorder& r, std::string name, const DDSURFACEDESC& desc)
      : r_(r), name_(std::move(name)), desc_(desc) {
    ++r_.live;
  }
  DWORD AddRef() override { return ++refs_; }
  DWORD Release() override {
    if (--refs_ == 0) {
      r_.calls.push_back("free " + name_);
      if (clipper_) clipper_->Release();
      --r_.live;
      delete this;
      return 0;
    }
    return refs_;
  }
  HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override {
    *desc = desc_;
    return DD_OK;
  }
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY*) override {
    return r_.Call(flags == DDCKEY_DESTOVERLAY ? "SetColorKey destoverlay" : "SetColorKey other");
  }
  // Nothing changes when the recorder refuses. The new clipper is referenced before the old one is
  // released, so setting the same clipper again cannot free it; null detaches and is recorded as
  // "SetClipper none".
  HRESULT SetClipper(IDirectDrawClipper* clipper) override {
    HRESULT result = r_.Call(clipper ? "SetClipper" : "SetClipper none");
    if (result != DD_OK) return result;
    if (clipper) clipper->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = clipper;
    return DD_OK;
  }
  // Hands out an added reference, which the caller must release, as the test does after reading
  // the window.
  HRESULT GetClipper(IDirectDrawClipper** clipper) override {
    *clipper = clipper_;
    if (!clipper_) return DDERR_NOCLIPPERATTACHED;
    clipper_->AddRef();
    return DD_OK;
  }
  // Only a call whose flags are exactly DDOVER_HIDE is recorded as a hide.
  HRESULT UpdateOverlay(RECT*, IDirectDrawSurface*, RECT*, DWORD flags, DDOVERLAYFX*) override {
    return r_.Call(flags == DDOVER_HIDE ? "UpdateOverlay hide" : "UpdateOverlay other");
  }

 private:
  ~FakeSurface() = default;
  Recorder& r_;
  std::string name_;
  DDSURFACEDESC desc_;
  DWORD refs_ = 1;
  IDirectDrawClipper* clipper_ = nullptr;
};

// Its own references are not counted, so live counts only the surfaces and clippers it hands out.
class FakeDirectDraw final : public testsupport::UnsupportedDirectDraw {
 public:
  explicit FakeDirectDraw(Recorder& r) : r_(r) {}
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, void*) override {
    // A request with exactly kPri caps is the engine's own primary, unless the surface under test
    // is itself primary; then that single request is the test surface, which is why a kPri case
    // records only "CreateSurface test surface".
    const bool primary = desc->ddsCaps.dwCaps == kPri && r_.testDesc.ddsCaps.dwCaps != kPri;
    const std::string name = primary ? "primary" : "test surface";
    HRESULT result = r_.Call("CreateSurface " + name);
    if (result != DD_OK) return result;
    *surface = new FakeSurface(r_, name, primary ? *desc : r_.testDesc);
    return DD_OK;
  }
  HRESULT CreateClipper(DWORD, IDirectDrawClipper** clipper, void*) override {
    HRESULT result = r_.Call("CreateClipper");
    if (result != DD_OK) return result;
    *clipper = new FakeClipper(r_);
    return DD_OK;
  }
  HRESULT GetCaps(DDCAPS* driver, DDCAPS*) override {
    *driver = r_.caps;
    return r_.Call("GetCaps");
  }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return DD_OK; }

 private:
  Recorder& r_;
};

// For example {"a", "b"} gives "a, b" and an empty list gives "".
std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += (text.empty() ? "" : ", ") + call;
  return text;
}

// The engine runs on a machine with the shipped profiles, a headless user interface giving the
// screen size, and the test windows' classes.
class TestSurfacesTest : public ::testing::Test {
 protected:
  // The backend must be installed with its screen before InitTestEngine, because the engine takes
  // the screen size from it; the default ScreenInfo leaves the size to the backend.
  void Start(const char* profile, ui::ScreenInfo screen = {}) {
    machine_.Select(profile);
    backend_.SetScreen(screen);
    ui::SetBackend(&backend_);
    ASSERT_EQ(engine::InitTestEngine(0), 0);
  }
  // Runs even when a test never called Start, so ExitTestEngine must accept an engine that is not
  // running.
  void TearDown() override {
    engine::ExitTestEngine();
    ui::SetBackend(nullptr);
  }

  // Members are built in order: out_ and err_ must exist before backend_, which writes to them.
  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  std::ostringstream out_, err_;
  ui::HeadlessBackend backend_{out_, err_};
};

TEST_F(TestSurfacesTest, SurfacesAreMadeAndReleasedInOrderAndEveryFailureReleasesWhatWasMade) {
  Start("TAVO.INI");
  const std::string kPrimary = "CreateSurface primary, CreateClipper, SetClipper";
  struct Case {
    DWORD caps;
    const char* failing;
    HRESULT result;
    std::string calls;  // until CreateTestSurfaces returns
  };
  // Each failing row lists the calls up to the refused one, followed by the releases of what was
  // already made, in reverse order. A primary type makes no primary or clipper of its own, and
  // caps naming no kind fail with E_NOTIMPL before any call.
  const Case cases[] = {
      {kOff, "", DD_OK, kPrimary + ", CreateSurface test surface"},
      {kOvl, "", DD_OK, kPrimary + ", SetColorKey destoverlay, CreateSurface test surface"},
      {kPri, "", DD_OK, "CreateSurface test surface"},
      {kOff, "CreateSurface primary", DDERR_GENERIC, "CreateSurface primary"},
      {kOff, "CreateClipper", DDERR_GENERIC, "CreateSurface primary, CreateClipper, free primary"},
      {kOff, "SetClipper", DDERR_GENERIC,
       "CreateSurface primary, CreateClipper, SetClipper, free clipper, free primary"},
      {kOvl, "SetColorKey destoverlay", DDERR_GENERIC,
       kPrimary + ", SetColorKey destoverlay, SetClipper none, free clipper, free primary"},
      {kOff, "CreateSurface test surface", DDERR_GENERIC,
       kPrimary + ", CreateSurface test surface, SetClipper none, free clipper, free primary"},
      {kPri, "CreateSurface test surface", DDERR_GENERIC, "CreateSurface test surface"},
      {DDSCAPS_VIDEOMEMORY, "", E_NOTIMPL, ""},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.failing = c.failing;
    r.testDesc = Describe(c.caps, FourCC("YUY2"));
    FakeDirectDraw directDraw(r);
    // Starts non-null so that a failure must write nullptr for the check below to pass.
    IDirectDrawSurface* surface = reinterpret_cast<IDirectDrawSurface*>(1);
    engine::TestDrawContext context;
    HRESULT result =
        engine::CreateTestSurfaces(&directDraw, r.testDesc, &surface, context, nullptr);
    EXPECT_EQ(result, c.result) << c.failing;
    EXPECT_EQ(Joined(r.calls), c.calls) << c.caps << " " << c.failing;
    // On failure nothing may stay live, and the context must hold no primary.
    if (result != DD_OK) {
      EXPECT_EQ(surface, nullptr);
      EXPECT_EQ(context.primary, nullptr);
      EXPECT_EQ(r.live, 0) << c.failing;
      continue;
    }
    EXPECT_EQ(context.directDraw, &directDraw);
    if (c.caps != kPri) {
      EXPECT_EQ(context.sourceRect.right, 352);
      EXPECT_EQ(context.sourceRect.bottom, 288);
    }
    // Cleared so that only the release order is compared.
    r.calls.clear();
    engine::ReleaseTestSurfaces(&directDraw, &surface, context);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(r.live, 0);
    EXPECT_EQ(Joined(r.calls),
              c.caps == kPri ? "free test surface"
                             : "free test surface, SetClipper none, free clipper, free primary");
  }
}

TEST_F(TestSurfacesTest, TheTestModeIsCutToTheScreenAndTheWindowGrowsUnlessDestinationsAlign) {
  Start("TAVO.INI", {800, 600, 16});
  struct Case {
    DWORD caps;
    DDPIXELFORMAT format;
    bool aligning;  // the driver aligns destinations on 4 pixels
    int width, height;
    RECT dest;
    int windowWidth, windowHeight;
    size_t bufferBytes;
  };
  const size_t yuy2 = 16 * 352 * 288 / 8;
  // An offscreen mode that fits grows its window by one pixel each way (352 x 288 gives 353 x
  // 289), while a driver aligning destinations on 4 keeps it exact. A 1280 x 1024 mode is cut to
  // the 800 x 600 screen, and the window never grows past the screen. IF09 needs 114048 + 6336 =
  // 120384 bytes. A primary buffer is never smaller than the 352 x 288 picture, so 320 x 200 still
  // gets 202752 bytes.
  const Case cases[] = {
      {kOff, FourCC("YUY2"), false, 352, 288, {0, 0, 352, 288}, 353, 289, yuy2},
      {kOvl, FourCC("YUY2"), true, 352, 288, {0, 0, 352, 288}, 352, 288, yuy2},
      {kOff, FourCC("YUY2"), false, 1280, 1024, {0, 0, 800, 600}, 800, 600, yuy2},
      {kOff, FourCC("YUY2"), false, 800, 599, {0, 0, 800, 599}, 800, 600, yuy2},
      {kOff,
       FourCC("IF09"),
       false,
       352,
       288,
       {0, 0, 352, 288},
       353,
       289,
       size_t{9} * 352 * 288 / 8 + 6336},
      {kPri,
       testsupport::Rgb(16, 0xF800, 0x07E0, 0x1F),
       false,
       640,
       480,
       {0, 0, 640, 480},
       641,
       481,
       size_t{16} * 480 * 640 / 8},
      {kPri,
       testsupport::Rgb(16, 0xF800, 0x07E0, 0x1F),
       false,
       320,
       200,
       {0, 0, 320, 200},
       321,
       201,
       size_t{16} * 288 * 352 / 8},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.testDesc = Describe(c.caps, c.format);
    // Needed for the primary rows, because Describe sets no format on a primary.
    r.testDesc.ddpfPixelFormat = c.format;
    r.caps.dwSize = sizeof(DDCAPS);
    if (c.aligning) {
      r.caps.dwCaps = DDCAPS_ALIGNBOUNDARYDEST;
      r.caps.dwAlignBoundaryDest = 4;
    }
    FakeDirectDraw directDraw(r);
    IDirectDrawSurface* surface = nullptr;
    engine::TestDrawContext context;
    ASSERT_EQ(engine::CreateTestSurfaces(&directDraw, r.testDesc, &surface, context, nullptr), 0);
    ASSERT_EQ(engine::InitTestDraw(&directDraw, surface, context, c.width, c.height), 0);
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(context.destRect.left, c.dest.left) << what;
    EXPECT_EQ(context.destRect.top, c.dest.top) << what;
    EXPECT_EQ(context.destRect.right, c.dest.right) << what;
    EXPECT_EQ(context.destRect.bottom, c.dest.bottom) << what;
    RECT window{};
    ASSERT_TRUE(platform::GetScreenWindowRect(context.testWindow, &window));
    EXPECT_EQ(window.right - window.left, c.windowWidth) << what;
    EXPECT_EQ(window.bottom - window.top, c.windowHeight) << what;
    EXPECT_EQ(context.testBufferBytes, c.bufferBytes) << what;
    ASSERT_NE(context.testBufferPointer, nullptr);
    // The buffer must arrive zeroed over its whole length.
    EXPECT_TRUE(std::all_of(context.testBufferPointer, context.testBufferPointer + c.bufferBytes,
                            [](uint8_t b) { return b == 0; }));
    // Only a non-primary type has an engine primary, so only then is there a clipper to follow the
    // window.
    if (context.primary) {
      // The primary's clipper follows the test window.
      IDirectDrawClipper* clipper = nullptr;
      ASSERT_EQ(context.primary->GetClipper(&clipper), DD_OK);
      HWND bound = 0;
      clipper->GetHWnd(&bound);
      clipper->Release();
      EXPECT_EQ(bound, context.testWindow);
    }

    // Cleared so that only ExitTestDraw's calls are compared: an overlay is hidden, and the other
    // kinds make no DirectDraw call.
    r.calls.clear();
    const HWND testWindow = context.testWindow;
    engine::ExitTestDraw(&directDraw, surface, context);
    EXPECT_FALSE(platform::IsScreenWindow(testWindow));
    EXPECT_EQ(context.testWindow, 0u);
    EXPECT_EQ(context.testBufferPointer, nullptr);
    EXPECT_EQ(Joined(r.calls), c.caps == kOvl ? "UpdateOverlay hide" : "");
    engine::ReleaseTestSurfaces(&directDraw, &surface, context);
    EXPECT_EQ(r.live, 0);
  }
}

// First the clipper binding fails and InitTestDraw must undo the window and buffer it made; then
// GetCaps fails and the buffer must still be gone.
TEST_F(TestSurfacesTest, AFailingClipperBindingReleasesTheWindowAndTheBuffer) {
  Start("TAVO.INI");
  Recorder r;
  r.testDesc = Describe(kOff, FourCC("YUY2"));
  r.caps.dwSize = sizeof(DDCAPS);
  FakeDirectDraw directDraw(r);
  IDirectDrawSurface* surface = nullptr;
  engine::TestDrawContext context;
  ASSERT_EQ(engine::CreateTestSurfaces(&directDraw, r.testDesc, &surface, context, nullptr), 0);
  r.failing = "SetHWnd";
  EXPECT_EQ(engine::InitTestDraw(&directDraw, surface, context, 352, 288), DDERR_GENERIC);
  EXPECT_EQ(context.testWindow, 0u);
  EXPECT_EQ(context.testBufferPointer, nullptr);
  // No window may stay shown after the failed binding.
  EXPECT_TRUE(platform::ShownScreenWindows().empty());
  r.failing = "GetCaps";
  EXPECT_EQ(engine::InitTestDraw(&directDraw, surface, context, 352, 288), DDERR_GENERIC);
  EXPECT_EQ(context.testBufferPointer, nullptr);
  engine::ReleaseTestSurfaces(&directDraw, &surface, context);
  EXPECT_EQ(r.live, 0);
}

// The sub-window class is taken before the engine starts, so its registration collides and
// InitTestEngine fails with ERR_TESTWINDOW.
TEST_F(TestSurfacesTest, TheEngineRefusesToStartWhenItsWindowClassIsTaken) {
  ASSERT_TRUE(platform::RegisterWindowClass({engine::kSubTestWindowClass, 0, 0, nullptr}));
  backend_.SetScreen({});
  ui::SetBackend(&backend_);
  EXPECT_EQ(engine::InitTestEngine(0), report::ERR_TESTWINDOW);
  // Nothing of the failed start stays: the other class is free again.
  EXPECT_TRUE(platform::RegisterWindowClass({engine::kTestWindowClass, 0, 0, nullptr}));
  EXPECT_TRUE(platform::UnregisterWindowClass(engine::kTestWindowClass));
  EXPECT_TRUE(platform::UnregisterWindowClass(engine::kSubTestWindowClass));
  // With both classes free, the engine starts; TearDown ends it.
  EXPECT_EQ(engine::InitTestEngine(0), 0);
}

// ---------------------------------------------------------------------------------------------
// On the emulated adapter.

uint32_t ScanOutPixel(int x, int y) {
  // A one-pixel rectangle; an empty scan-out gives a value with a non-zero top byte, which no
  // 0x00RRGGBB colour matches.
  std::vector<uint32_t> pixel = platform::ScreenScanOut({x, y, x + 1, y + 1});
  return pixel.empty() ? 0xDEADBEEF : pixel[0];
}

constexpr uint32_t kTeal = 0x008080;  // as scan-out gives it: 0x00RRGGBB
constexpr uint32_t kWhite = 0xFFFFFF;

// A scan-out colour against an expected one: a 16-bit screen widens 5 and 6 bits back to 8.
bool Near(uint32_t pixel, uint32_t expected) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > 8) return false;
  }
  return true;
}

TEST_F(TestSurfacesTest, TheOverlayShowsOnlyOnTheTestWindowsBackgroundAndIsHiddenAfterTheMode) {
  Start("TAVO.INI");
  Ref<IDirectDraw> directDraw;
  // The emulated adapter's board driver must be the one opened, since the overlay and scan-out
  // come from it.
  ASSERT_EQ(engine::OpenDirectDraw(directDraw.out()), engine::kBoardDriverFound);
  const DDSURFACEDESC desc = Describe(kOvl, FourCC("YUY2"));
  IDirectDrawSurface* overlay = nullptr;
  engine::TestDrawContext context;
  ASSERT_EQ(engine::CreateTestSurfaces(directDraw.get(), desc, &overlay, context, nullptr), 0);
  ASSERT_EQ(engine::InitTestDraw(directDraw.get(), overlay, context, 352, 288), 0);

  // A red picture in the overlay (Y, U, V of red).
  DDSURFACEDESC locked;
  locked.dwSize = sizeof(locked);
  ASSERT_EQ(overlay->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  auto* bytes = static_cast<uint8_t*>(locked.lpSurface);
  // In YUY2, each 4 bytes hold two pixels as Y0 U Y1 V, so x steps by 2 and the byte offset is x *
  // 2.
  for (int y = 0; y < 288; ++y) {
    for (int x = 0; x < 352; x += 2) {
      uint8_t* p = bytes + y * locked.lPitch + x * 2;
      p[0] = 81, p[1] = 90, p[2] = 81, p[3] = 240;
    }
  }
  ASSERT_EQ(overlay->Unlock(nullptr), DD_OK);

  // The test window shown at the top left corner, a small window over its centre.
  ASSERT_TRUE(platform::SetScreenWindowPos(context.testWindow, platform::HWND_TOPMOST, 0, 0, 0, 0,
                                           platform::SWP_NOSIZE | platform::SWP_SHOWWINDOW));
  const HWND small =
      platform::CreateScreenWindow(engine::kSubTestWindowClass, engine::kSubTestWindowTitle,
                                   platform::WS_POPUP, 150, 120, 58, 48, 0);
  ASSERT_TRUE(platform::SetScreenWindowPos(
      small, platform::HWND_TOPMOST, 0, 0, 0, 0,
      platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_SHOWWINDOW));
  platform::UpdateScreenWindow(small);
  // Before the overlay is shown, the test window's background is teal and (152, 122), two pixels
  // inside the small window, is its white margin.
  EXPECT_TRUE(Near(ScanOutPixel(10, 10), kTeal));
  EXPECT_EQ(ScanOutPixel(152, 122), kWhite);  // the logo's margin

  // With DDOVER_KEYDEST, the overlay replaces only the primary's pixels that show the destination
  // key, which the engine set to the test window's background.
  ASSERT_EQ(overlay->UpdateOverlay(&context.sourceRect, context.primary, &context.destRect,
                                   DDOVER_SHOW | DDOVER_KEYDEST, nullptr),
            DD_OK);
  const uint32_t shown = ScanOutPixel(10, 10);
  EXPECT_GT((shown >> 16) & 0xFF, 200u) << std::hex << shown;  // red
  EXPECT_LT((shown >> 8) & 0xFF, 60u) << std::hex << shown;
  EXPECT_EQ(ScanOutPixel(152, 122), kWhite);  // the small window covers it
  // (400, 300) lies outside the 352 x 288 test window, where the key colour does not show.
  EXPECT_NE(ScanOutPixel(400, 300), shown);   // outside the test window: no key there
  platform::DestroyScreenWindow(small);
  // Once the small window is gone, its area shows the teal background again, so the overlay
  // appears there.
  EXPECT_EQ(ScanOutPixel(152, 122), shown);  // uncovered: teal again, so the overlay

  // Destroys the window and hides the overlay, so the key area no longer shows red.
  engine::ExitTestDraw(directDraw.get(), overlay, context);
  // The window is gone and with it the overlay: the window's last picture shows.
  EXPECT_TRUE(Near(ScanOutPixel(10, 10), kTeal));
  EXPECT_FALSE(platform::IsScreenWindow(context.testWindow));
  engine::ReleaseTestSurfaces(directDraw.get(), &overlay, context);
}

TEST_F(TestSurfacesTest, TheSmallWindowsPaintTheLogoCentredInAThreeToOneFrame) {
  struct Case {
    int width, height;
    RECT logo;
  };
  // The margins are 5 pixels. For 400 x 100 the inner area is 390 x 90, and 3 x 90 = 270 fits, so
  // the logo is 270 wide, left (400 - 270) / 2 = 65. For 200 x 100, 270 > 190, so it is 190 wide
  // and 190 / 3 = 63 high, top (100 - 63) / 2 = 18. For 58 x 48: 48 wide, 16 high, top 16. For 10
  // x 10 the rectangle is empty at (5, 5).
  const Case cases[] = {
      {400, 100, {65, 5, 335, 95}},  // 3 x 90 fits beside the margins: full height
      {310, 100, {20, 5, 290, 95}},
      {200, 100, {5, 18, 195, 81}},  // too narrow: full width, a third of it high
      {58, 48, {5, 16, 53, 32}},     // the small windows over a 352 x 288 test window
      {10, 10, {5, 5, 5, 5}},        // nothing left to draw in
  };
  for (const Case& c : cases) {
    RECT r = engine::LogoRect(c.width, c.height);
    EXPECT_EQ(r.left, c.logo.left) << c.width << "x" << c.height;
    EXPECT_EQ(r.top, c.logo.top) << c.width << "x" << c.height;
    EXPECT_EQ(r.right, c.logo.right) << c.width << "x" << c.height;
    EXPECT_EQ(r.bottom, c.logo.bottom) << c.width << "x" << c.height;
  }

  // On the screen: white around the logo, black inside it, nothing until the window is updated.
  Start("GENERIC.INI");
  // The engine loads the logo when it starts, so it exists only after Start.
  ASSERT_NE(engine::EngineLogo(), nullptr);
  EXPECT_EQ(engine::EngineLogo()->width, 309);
  EXPECT_EQ(engine::EngineLogo()->height, 99);
  const HWND small =
      platform::CreateScreenWindow(engine::kSubTestWindowClass, engine::kSubTestWindowTitle,
                                   platform::WS_POPUP | platform::WS_VISIBLE, 100, 50, 400, 100, 0);
  ASSERT_NE(small, 0u);
  const RECT logo = engine::LogoRect(400, 100);
  // The logo rectangle is offset by the window's origin (100, 50); only exact black (0) is
  // counted.
  auto blackInLogo = [&] {
    std::vector<uint32_t> picture = platform::ScreenScanOut(
        {100 + logo.left, 50 + logo.top, 100 + logo.right, 50 + logo.bottom});
    return std::count(picture.begin(), picture.end(), 0u);
  };
  EXPECT_EQ(blackInLogo(), 0);  // only the background so far
  platform::UpdateScreenWindow(small);
  // Updating the window paints the logo, so more than 1000 of its pixels turn black.
  EXPECT_GT(blackInLogo(), 1000);
  std::vector<uint32_t> frame = platform::ScreenScanOut({100, 50, 500, 150});
  // Every pixel outside the logo rectangle must be white.
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool inLogo = x >= logo.left && x < logo.right && y >= logo.top && y < logo.bottom;
      if (!inLogo) {
        ASSERT_EQ(frame[y * 400 + x], kWhite) << x << "," << y;
      }
    }
  }
  platform::DestroyScreenWindow(small);
}

TEST_F(TestSurfacesTest, PaletteDisplaysGetTheTestPaletteForPrimaryTypesAndItsColoursBack) {
  struct Case {
    const char* profile;
    int paletteSize;
    int testEntries;
  };
  // An 8-bit display gets 254 test entries and a 4-bit one 14, keeping the first and last system
  // entries; a display with no palette gets none.
  const Case cases[] = {{"PAL8.INI", 256, 254}, {"PAL4.INI", 16, 14}, {"GENERIC.INI", 0, 0}};
  for (const Case& c : cases) {
    Start(c.profile);
    Ref<IDirectDraw> directDraw;
    ASSERT_NE(engine::OpenDirectDraw(directDraw.out()), engine::kDirectDrawNotFound);
    const std::vector<uint32_t> before = adapter::ScreenPalette();
    ASSERT_EQ(before.size(), static_cast<size_t>(c.paletteSize));
    const DDSURFACEDESC desc = Describe(kPri, {});
    IDirectDrawSurface* primary = nullptr;
    engine::TestDrawContext context;
    ASSERT_EQ(engine::CreateTestSurfaces(directDraw.get(), desc, &primary, context, nullptr), 0)
        << c.profile;
    EXPECT_EQ(engine::TestPaletteInUse(), c.testEntries > 0) << c.profile;
    const std::vector<uint32_t> during = adapter::ScreenPalette();
    if (c.paletteSize == 256) {
      // Each index is read as 3-3-2 bits, with red in the low byte. For i = 229 (0xE5): 7 x 32 =
      // 224 red, (57 & 7) x 32 = 32 green, 1 x 64 = 64 blue, giving 0x4020E0.
      for (uint32_t i = 1; i <= 254; ++i) {
        const uint32_t expected =
            ((i >> 5) * 32) | ((((i >> 2) & 7) * 32) << 8) | (((i & 3) * 64) << 16);
        ASSERT_EQ(during[i], expected) << i;
      }
    } else if (c.paletteSize == 16) {
      EXPECT_EQ(during[1], 0x0000C0u);   // (192, 0, 0)
      EXPECT_EQ(during[14], 0xFFFF00u);  // (0, 255, 255)
    }
    if (c.paletteSize > 0) {
      EXPECT_EQ(during.front(), before.front());  // black and white stay the system's
      EXPECT_EQ(during.back(), before.back());
    }
    // The test palette lasts over every mode of the type and goes at the end.
    for (int mode : {640, 800}) {
      ASSERT_EQ(engine::InitTestDraw(directDraw.get(), primary, context, mode, 480), 0);
      EXPECT_EQ(adapter::ScreenPalette(), during) << c.profile << " " << mode;
      engine::ExitTestDraw(directDraw.get(), primary, context);
      EXPECT_EQ(engine::TestPaletteInUse(), c.testEntries > 0) << c.profile;
    }
    engine::ReleaseTestSurfaces(directDraw.get(), &primary, context);
    EXPECT_FALSE(engine::TestPaletteInUse());
    EXPECT_EQ(adapter::ScreenPalette(), before) << c.profile;

    // A primary type whose surface cannot be made leaves the system its colours.
    Recorder r;
    r.failing = "CreateSurface test surface";
    r.testDesc = desc;
    FakeDirectDraw failing(r);
    EXPECT_EQ(engine::CreateTestSurfaces(&failing, desc, &primary, context, nullptr),
              DDERR_GENERIC);
    EXPECT_EQ(primary, nullptr);
    EXPECT_FALSE(engine::TestPaletteInUse());
    EXPECT_EQ(adapter::ScreenPalette(), before) << c.profile;
    // Ended before the next profile's Start, so each profile starts a fresh engine.
    engine::ExitTestEngine();
  }
}

}  // namespace
