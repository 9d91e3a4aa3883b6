// The timed draw on the emulated adapter with modelled timing, where every frame time follows from
// the profile and the calls made: frame counts, the one-pixel wobble, Escape, the overlapped
// windows; and, with doubles of a surface and a fake clock, the lock that times out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ddraw/adapter.h"
#include "engine/surface_catalogue.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/test_surfaces.h"
#include "engine/timed_draw.h"
#include "platform/ui/ui.h"
#include "platform/window_system.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/fake_clock.h"
#include "support/unsupported_ddraw.h"

namespace {

using namespace ddraw;
using testsupport::Ref;

// The screen's windows as a user sees them: the test screen of a machine with a keyboard whose
// Escape key a test can hold down.
class KeyBackend final : public ui::Backend {
 public:
  bool escapeDown = false;
  int discarded = 0;
  bool IsKeyDown(int key) override { return key == ui::VK_ESCAPE && escapeDown; }
  void DiscardKeyboardInput() override { ++discarded; }
  void DialogOpened(ui::Dialog&) override {}
  void DialogClosed(ui::Dialog&) override {}
  void RunModalLoop(ui::Dialog&) override {}
  int MessageBox(ui::Dialog*, std::string_view, std::string_view, unsigned) override { return 1; }
  bool ChooseFile(ui::Dialog*, const ui::FileChooser&, std::string*) override { return false; }
  bool Help(ui::Dialog*, std::string_view, uint32_t, uint32_t) override { return false; }
};

// The shipped board maker's profile with modelled timing: a call that works costs 20 µs plus its
// bytes over 80 bytes a microsecond.
constexpr uint64_t kOverhead = 20;
constexpr uint64_t kBandwidth = 80;

class TimedDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.WriteVariant("MODELLED.INI", "TAVO.INI", "Mode=real", "Mode=modelled");
    machine_.Select("MODELLED.INI");
    ui::SetBackend(&keys_);
    ASSERT_EQ(engine::InitTestEngine(0), 0);
    ASSERT_NE(engine::OpenDirectDraw(directDraw_.out()), engine::kDirectDrawNotFound);
  }
  void TearDown() override {
    directDraw_.reset();
    engine::ExitTestEngine();
    ui::SetBackend(nullptr);
  }

  // Runs frames of a type at a test mode; the code, and the milliseconds per frame.
  struct Run {
    report::ResultCode code = -1;
    double msPerFrame = -1;
    uint64_t startMicroseconds = 0;  // the virtual clock before the call
    RECT destAfter{};
  };
  Run Draw(const char* type, int width, int height, int frames, int variant = engine::kPlainDraw) {
    DDSURFACEDESC desc;
    EXPECT_TRUE(engine::ParseSurfaceTypeName(directDraw_.get(), type, &desc)) << type;
    IDirectDrawSurface* surface = nullptr;
    engine::TestDrawContext context;
    Run run;
    EXPECT_EQ(engine::CreateTestSurfaces(directDraw_.get(), desc, &surface, context, nullptr), 0);
    EXPECT_EQ(engine::InitTestDraw(directDraw_.get(), surface, context, width, height), 0);
    run.startMicroseconds = adapter::ModelledMicroseconds();
    run.code = engine::TimedTestDraw(0, surface, context, frames, variant, &run.msPerFrame);
    run.destAfter = context.destRect;
    engine::ExitTestDraw(directDraw_.get(), surface, context);
    engine::ReleaseTestSurfaces(directDraw_.get(), &surface, context);
    return run;
  }
  // The milliseconds per frame the tick counter gives for frames of frameMicroseconds each, when
  // the timing starts at the virtual clock's startMicroseconds.
  static double Expected(uint64_t startMicroseconds, uint64_t frameMicroseconds, int frames) {
    const uint64_t end = startMicroseconds + frameMicroseconds * static_cast<uint64_t>(frames);
    return static_cast<double>(end / 1000 - startMicroseconds / 1000) / frames;
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  KeyBackend keys_;
  Ref<IDirectDraw> directDraw_;
};

// Each kind draws its frames in its own way, and each frame costs what its calls cost: a blit of
// the picture onto the primary, an overlay shown at the destination, a processor copy of the
// picture into the locked primary.
TEST_F(TimedDrawTest, EveryFrameCostsWhatItsDrawCosts) {
  constexpr uint64_t kPicture = 352 * 288 * 2;  // 16-bit picture, 16-bit screen
  struct Case {
    const char* type;
    int frames;
    uint64_t beforeTiming;  // what the calls before the first tick reading cost
    uint64_t frame;
  };
  const Case cases[] = {
      // Lock and Unlock to load the picture; then per frame a Blt of source and destination.
      {"OFF_5R6G5B", 100, 2 * kOverhead, kOverhead + 2 * kPicture / kBandwidth},
      {"OFF_5R6G5B", 1, 2 * kOverhead, kOverhead + 2 * kPicture / kBandwidth},
      {"OVL_YUY2", 100, 2 * kOverhead, kOverhead},
      // The lock held over the timing; per frame the processor's copy at the bus's bandwidth.
      {"PRI_5R6G5B", 100, kOverhead, kPicture / kBandwidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " x" + std::to_string(c.frames));
    Run run = Draw(c.type, 352, 288, c.frames);
    ASSERT_EQ(run.code, 0);
    EXPECT_DOUBLE_EQ(run.msPerFrame,
                     Expected(run.startMicroseconds + c.beforeTiming, c.frame, c.frames));
    EXPECT_GT(run.msPerFrame, 0.0);
  }
}

// The destination moves by a pixel each frame, between two places, unless it fills the screen
// (or the driver aligns destinations, which the board maker's profile does not).
TEST_F(TimedDrawTest, TheDestinationWobblesUnlessItFillsTheScreen) {
  struct Case {
    int width, height, frames;
    RECT after;
  };
  const Case cases[] = {
      {640, 480, 3, {1, 1, 641, 481}},    // +1, -1, +1
      {640, 480, 4, {0, 0, 640, 480}},    // back where it started
      {1024, 768, 3, {0, 0, 1024, 768}},  // as large as the screen
      {1024, 480, 3, {0, 0, 1024, 480}},  // as wide as the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Run run = Draw("OFF_5R6G5B", c.width, c.height, c.frames);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.destAfter.left, c.after.left);
    EXPECT_EQ(run.destAfter.top, c.after.top);
    EXPECT_EQ(run.destAfter.right, c.after.right);
    EXPECT_EQ(run.destAfter.bottom, c.after.bottom);
  }
}

// Escape held before the run ends it after the first frame, and the keys waiting are dropped.
TEST_F(TimedDrawTest, EscapeEndsTheRunAfterTheFrameItIsSeenIn) {
  keys_.escapeDown = true;
  Run run = Draw("OFF_5R6G5B", 352, 288, 100);
  EXPECT_EQ(run.code, report::ERR_USERBREAK);
  EXPECT_EQ(keys_.discarded, 1);
  // One frame was drawn: the wobble moved once.
  EXPECT_EQ(run.destAfter.left, 1);
  // The time is computed all the same (over all the frames asked for).
  EXPECT_GE(run.msPerFrame, 0.0);
}

// The overlapped variant lays five small windows over the test window, one sixth of its size,
// always on top, and takes them away again.
TEST_F(TimedDrawTest, TheOverlappedVariantShowsFiveSmallWindowsDuringTheRun) {
  static std::vector<platform::ScreenWindowInfo> most;
  most.clear();
  platform::SetScreenChangeObserver([] {
    std::vector<platform::ScreenWindowInfo> shown = platform::ShownScreenWindows();
    if (shown.size() > most.size()) most = shown;
  });
  Run run = Draw("OFF_5R6G5B", 352, 288, 10, engine::kOverlappedDraw);
  platform::SetScreenChangeObserver(nullptr);
  ASSERT_EQ(run.code, 0);
  ASSERT_EQ(most.size(), 6u);  // the test window and the five
  const RECT expected[5] = {{0, 0, 58, 48},
                            {353 - 58, 0, 353, 48},
                            {0, 289 - 48, 58, 289},
                            {353 - 58, 289 - 48, 353, 289},
                            {353 * 5 / 12, 289 * 5 / 12, 353 * 5 / 12 + 58, 289 * 5 / 12 + 48}};
  for (int i = 0; i < 5; ++i) {
    const platform::ScreenWindowInfo& small = most[static_cast<size_t>(i) + 1];
    EXPECT_EQ(small.title, "DCITestSub");
    EXPECT_TRUE(small.topmost);
    EXPECT_EQ(small.rect.left, expected[i].left) << i;
    EXPECT_EQ(small.rect.top, expected[i].top) << i;
    EXPECT_EQ(small.rect.right, expected[i].right) << i;
    EXPECT_EQ(small.rect.bottom, expected[i].bottom) << i;
  }
  // The small windows went with the run, the test window with the end of the mode.
  EXPECT_EQ(platform::ShownScreenWindows().size(), 0u);
}

// A 352 x 288 test window (no wobble room) gets small windows of 58 x 48.
TEST(SubWindowPlaces, OneSixthOfTheWindowInItsCornersAndItsCentre) {
  engine::SubWindowPlace places[5];
  engine::SubWindowPlaces({0, 0, 352, 288}, places);
  const engine::SubWindowPlace expected[5] = {
      {0, 0, 58, 48}, {294, 0, 58, 48}, {0, 240, 58, 48}, {294, 240, 58, 48}, {146, 120, 58, 48}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(places[i].x, expected[i].x) << i;
    EXPECT_EQ(places[i].y, expected[i].y) << i;
    EXPECT_EQ(places[i].width, expected[i].width) << i;
    EXPECT_EQ(places[i].height, expected[i].height) << i;
  }
}

// A surface whose hardware is still drawing: the lock is retried every 100 ms, 50 times, then
// given up; a surface that becomes free in time is locked.
class BusySurface final : public testsupport::UnsupportedSurface {
 public:
  explicit BusySurface(int busyAnswers) : busy_(busyAnswers) {}
  int attempts = 0;
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT Lock(RECT*, DDSURFACEDESC* desc, DWORD, void*) override {
    ++attempts;
    if (busy_-- > 0) return DDERR_WASSTILLDRAWING;
    desc->lpSurface = this;
    return DD_OK;
  }

 private:
  int busy_;
};

TEST(LockSurfaceWait, RetriesWhileTheHardwareDrawsThenTimesOut) {
  testsupport::FakeClock clock;
  struct Case {
    int busy;
    report::ResultCode code;
    int attempts;
    uint64_t slept;  // milliseconds
  };
  const Case cases[] = {{0, DD_OK, 1, 0},
                        {3, DD_OK, 4, 300},
                        {49, DD_OK, 50, 4900},
                        {50, report::ERR_TIMEOUT, 50, 4900},
                        {1000, report::ERR_TIMEOUT, 50, 4900}};
  for (const Case& c : cases) {
    BusySurface surface(c.busy);
    DDSURFACEDESC desc;
    clock.Set(0);
    EXPECT_EQ(engine::LockSurfaceWait(&surface, &desc), c.code) << c.busy;
    EXPECT_EQ(surface.attempts, c.attempts) << c.busy;
    EXPECT_EQ(clock.Microseconds(), c.slept * 1000) << c.busy;
    EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC));
  }
}

TEST(CopyPictureRows, ContiguousOrRowByRowAtThePitch) {
  const std::string source = "abcdefghijkl";  // 3 rows of 4
  std::string dense(12, '.');
  engine::CopyPictureRows(reinterpret_cast<uint8_t*>(dense.data()),
                          reinterpret_cast<const uint8_t*>(source.data()), 3, 4, 0);
  EXPECT_EQ(dense, source);
  std::string pitched(18, '.');
  engine::CopyPictureRows(reinterpret_cast<uint8_t*>(pitched.data()),
                          reinterpret_cast<const uint8_t*>(source.data()), 3, 4, 6);
  EXPECT_EQ(pitched, "abcd..efgh..ijkl..");
}

}  // namespace
