// The platform clock on the emulated display adapter's time source: with modelled timing a virtual
// clock that stands still until Sleep or a DirectDraw call that does work advances it by exactly
// the profile's cost (docs/adapter.md, "Timing"); with real timing the monotonic clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ddraw/adapter.h"
#include "ddraw/adapter_profile.h"
#include "platform/abi/ddraw.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/temp_dir.h"

namespace {

using testsupport::FourCC;
using testsupport::Ref;
using testsupport::Rgb;

using namespace ddraw;
namespace module = platform::module;

// A handle value passed only to SetCooperativeLevel.
constexpr HWND kWindow = 0x4711;
// Written by SetUp as a copy of the real-timing profile with its mode line switched to modelled.
constexpr char kModelled[] = "MODELLED.INI";
constexpr char kReal[] = "TAVO.INI";

const DDPIXELFORMAT k565 = Rgb(16, 0xF800, 0x07E0, 0x001F);
const DDPIXELFORMAT k888 = Rgb(24, 0xFF0000, 0x00FF00, 0x0000FF);

class TimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string tavo =
        testsupport::ReadFile(std::string(VIDPROBE_ADAPTER_PROFILES) + "/TAVO.INI");
    const size_t mode = tavo.find("Mode=real");
    ASSERT_NE(mode, std::string::npos);
    std::string modelled = tavo;
    // 9 is the length of "Mode=real". Only the first occurrence is replaced.
    modelled.replace(mode, 9, "Mode=modelled");
    testsupport::WriteFile(root_.system() + "/" + kModelled, modelled);
    testsupport::WriteFile(root_.system() + "/" + kReal, tavo);
    std::string error;
    // The profile is parsed again here, so Cost can predict charges from the same overhead and
    // bandwidth the adapter will read.
    ASSERT_TRUE(
        adapter::ReadProfile(root_.system() + "/" + kModelled, kModelled, &profile_, &error))
        << error;
    ASSERT_EQ(profile_.timing, adapter::TimingMode::Modelled);
    // Cost divides by the bandwidth, so it must not be zero.
    ASSERT_GT(profile_.bandwidth, 0u);

    uint32_t code = 0;
    module_ = module::Load("DDRAW.DLL", &code);
    ASSERT_NE(module_, nullptr) << "error " << code;
    create_ = reinterpret_cast<DirectDrawCreateFn>(module::GetExport(module_, "DirectDrawCreate"));
    ASSERT_NE(create_, nullptr);
  }

  void TearDown() override {
    // The interface is released while the module that implements it is still loaded.
    directDraw_.reset();
    module::Free(module_);
  }

  void Open(const std::string& profile) {
    // The profile must be selected before DirectDrawCreate, which reads it when the object is
    // created.
    machine_.Select(profile);
    ASSERT_EQ(create_(nullptr, directDraw_.out(), nullptr), DD_OK) << adapter::LastError();
    ASSERT_EQ(directDraw_->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
  }

  HRESULT Create(const DDPIXELFORMAT& format, int width, int height,
                 Ref<IDirectDrawSurface>& surface) {
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // An offscreen surface with an explicit pixel format. The format decides the bytes a blit
    // moves.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddpfPixelFormat = format;
    return directDraw_->CreateSurface(&desc, surface.out(), nullptr);
  }

  // What a successful call moving bytes costs on the modelled profile.
  uint64_t Cost(uint64_t bytes) const {
    // The division truncates. For example, at 100 bytes a microsecond, a 202752-byte copy costs
    // the overhead plus 2027.
    return profile_.overheadMicroseconds + bytes / profile_.bandwidth;
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  // machine_ is declared first, so it is built before this reference to its root is bound.
  const testsupport::TempMachineRoot& root_ = machine_.root();
  adapter::Profile profile_;
  module::ModuleHandle module_ = nullptr;
  DirectDrawCreateFn create_ = nullptr;
  Ref<IDirectDraw> directDraw_;
};

TEST_F(TimingTest, ModelledClockStandsStillAndTicksInMilliseconds) {
  Open(kModelled);
  ASSERT_TRUE(adapter::ModelledTiming());
  const uint64_t start = adapter::ModelledMicroseconds();
  const uint32_t ticks = platform::GetTickCount();
  // Ticks are whole milliseconds of the virtual clock, truncated.
  EXPECT_EQ(ticks, static_cast<uint32_t>(start / 1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(platform::GetTickCount(), ticks);
  EXPECT_EQ(adapter::ModelledMicroseconds(), start);
  Ref<IDirectDrawSurface> surface;
  ASSERT_EQ(Create(k565, 16, 16, surface), DD_OK);
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);  // answers only: free
  // Only CreateSurface charged anything, and it moved no bytes, so the clock moved by exactly one
  // overhead.
  EXPECT_EQ(adapter::ModelledMicroseconds(), start + profile_.overheadMicroseconds);
}

TEST_F(TimingTest, ModelledSleepAdvancesExactly) {
  Open(kModelled);
  for (uint32_t ms : {0u, 1u, 40u, 1000u, 65536u}) {
    const uint64_t before = adapter::ModelledMicroseconds();
    const uint32_t ticks = platform::GetTickCount();
    platform::Sleep(ms);
    // Sleep(0) moves nothing, and 65536 ms moves 65536000 µs. Nothing else is charged, only the
    // sleep.
    EXPECT_EQ(adapter::ModelledMicroseconds() - before, uint64_t{ms} * 1000) << ms;
    // The tick difference is computed in 32-bit arithmetic, so it holds even if the tick count
    // wraps.
    EXPECT_EQ(platform::GetTickCount() - ticks, ms) << ms;
  }
}

TEST_F(TimingTest, ModelledBltCostsOverheadPlusBytesOverBandwidth) {
  struct Row {
    const char* name;
    DDPIXELFORMAT destFormat;
    DDPIXELFORMAT sourceFormat;
    int sourceWidth, sourceHeight;
    std::optional<RECT> destRect, sourceRect;
    bool fill;
    HRESULT result;
    uint64_t bytes;  // moved, when it succeeds
  };
  // 352 × 288 × 2 = 202752 bytes, one full 16-bit surface.
  const uint64_t k16 = 352 * 288 * 2;
  // A copy is charged for reading the source and writing the destination. A colour fill is charged
  // only for the bytes written. A stretch counts the smaller source once and the full destination
  // once, and a rectangle counts only its own area, 100 × 50 × 2 bytes each way.
  const Row rows[] = {
      {"copy 352x288 16-bit", k565, k565, 352, 288, {}, {}, false, DD_OK, k16 + k16},
      {"fill 352x288 16-bit", k565, k565, 352, 288, {}, {}, true, DD_OK, k16},
      {"stretch 176x144 to 352x288",
       k565,
       k565,
       176,
       144,
       {},
       {},
       false,
       DD_OK,
       k16 + 176 * 144 * 2},
      {"convert 24-bit to 16-bit", k565, k888, 352, 288, {}, {}, false, DD_OK, k16 + 352 * 288 * 3},
      {"convert YUY2 to 16-bit", k565, FourCC("YUY2"), 352, 288, {}, {}, false, DD_OK, k16 + k16},
      {"100x50 rectangle", k565, k565, 352, 288, RECT{10, 20, 110, 70}, RECT{0, 0, 100, 50}, false,
       DD_OK, 100 * 50 * 2 * 2},
      {"fill 7x3 rectangle", k565, k565, 352, 288, RECT{1, 1, 8, 4}, {}, true, DD_OK, 7 * 3 * 2},
      {"refused: source outside",
       k565,
       k565,
       352,
       288,
       {},
       RECT{0, 0, 400, 288},
       false,
       DDERR_INVALIDRECT,
       0},
  };
  Open(kModelled);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<IDirectDrawSurface> dest, source;
    ASSERT_EQ(Create(row.destFormat, 352, 288, dest), DD_OK);
    ASSERT_EQ(Create(row.sourceFormat, row.sourceWidth, row.sourceHeight, source), DD_OK);
    // Rectangles are passed only when a row sets them; null means the whole surface.
    RECT destRect = row.destRect.value_or(RECT{});
    RECT sourceRect = row.sourceRect.value_or(RECT{});
    DDBLTFX effects;
    effects.dwSize = sizeof(effects);
    // A raw 16-bit value; these rows check the time charged, not the colour.
    effects.dwFillColor = 0x1234;
    const uint64_t before = adapter::ModelledMicroseconds();
    const HRESULT result =
        dest->Blt(row.destRect ? &destRect : nullptr, row.fill ? nullptr : source.get(),
                  row.sourceRect ? &sourceRect : nullptr, row.fill ? DDBLT_COLORFILL : 0,
                  row.fill ? &effects : nullptr);
    EXPECT_EQ(result, row.result);
    // A refused Blt must leave the clock where it was.
    const uint64_t expected = row.result == DD_OK ? Cost(row.bytes) : 0;
    EXPECT_EQ(adapter::ModelledMicroseconds() - before, expected);
    // The tick count is not cached; after every call it still equals the virtual microseconds
    // divided by 1000.
    EXPECT_EQ(platform::GetTickCount(),
              static_cast<uint32_t>(adapter::ModelledMicroseconds() / 1000));
  }
}

TEST_F(TimingTest, ModelledCallsWithoutBytesCostTheOverhead) {
  Open(kModelled);
  Ref<IDirectDrawSurface> surface;
  uint64_t before = adapter::ModelledMicroseconds();
  ASSERT_EQ(Create(k565, 352, 288, surface), DD_OK);
  // CreateSurface moves no bytes, so it costs exactly the overhead.
  EXPECT_EQ(adapter::ModelledMicroseconds() - before, Cost(0)) << "CreateSurface";

  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  HDC dc = nullptr;
  struct Step {
    const char* name;
    // Every step shares one descriptor and one device-context handle, so Unlock sees the pointer
    // Lock returned and ReleaseDC sees GetDC's handle.
    HRESULT (*call)(IDirectDrawSurface*, DDSURFACEDESC*, HDC*);
    HRESULT result;
  };
  // The order matters: each refused step depends on the state the step before it left.
  const Step steps[] = {
      {"Lock",
       [](IDirectDrawSurface* s, DDSURFACEDESC* d, HDC*) {
         return s->Lock(nullptr, d, 0, nullptr);
       },
       DD_OK},
      {"Lock again (refused)",
       [](IDirectDrawSurface* s, DDSURFACEDESC* d, HDC*) {
         return s->Lock(nullptr, d, 0, nullptr);
       },
       DDERR_SURFACEBUSY},
      {"Unlock",
       [](IDirectDrawSurface* s, DDSURFACEDESC* d, HDC*) { return s->Unlock(d->lpSurface); },
       DD_OK},
      {"Unlock again (refused)",
       [](IDirectDrawSurface* s, DDSURFACEDESC*, HDC*) { return s->Unlock(nullptr); },
       DDERR_NOTLOCKED},
      {"GetDC", [](IDirectDrawSurface* s, DDSURFACEDESC*, HDC* h) { return s->GetDC(h); }, DD_OK},
      {"ReleaseDC", [](IDirectDrawSurface* s, DDSURFACEDESC*, HDC* h) { return s->ReleaseDC(*h); },
       DD_OK},
  };
  for (const Step& step : steps) {
    before = adapter::ModelledMicroseconds();
    EXPECT_EQ(step.call(surface.get(), &desc, &dc), step.result) << step.name;
    // Successful calls cost exactly the overhead; refused ones cost nothing.
    EXPECT_EQ(adapter::ModelledMicroseconds() - before, step.result == DD_OK ? Cost(0) : 0)
        << step.name;
  }
}

TEST_F(TimingTest, RealClockFollowsTheMonotonicClockAndChargesNothing) {
  Open(kReal);
  ASSERT_FALSE(adapter::ModelledTiming());
  // In real mode the virtual counter must not move, even across a blit that moves bytes.
  const uint64_t modelled = adapter::ModelledMicroseconds();
  Ref<IDirectDrawSurface> dest, source;
  ASSERT_EQ(Create(k565, 352, 288, dest), DD_OK);
  ASSERT_EQ(Create(k565, 352, 288, source), DD_OK);
  ASSERT_EQ(dest->Blt(nullptr, source.get(), nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(adapter::ModelledMicroseconds(), modelled);

  uint32_t last = platform::GetTickCount();
  for (int i = 0; i < 1000; ++i) {
    // A short sleep every 100 reads makes the real clock likely to advance during the loop.
    if (i % 100 == 0) platform::Sleep(1);
    const uint32_t now = platform::GetTickCount();
    // Non-decreasing, read across the wrap at 2^32.
    ASSERT_LT(static_cast<uint32_t>(now - last), 0x80000000u) << i;
    last = now;
  }
  EXPECT_EQ(adapter::ModelledMicroseconds(), modelled);
}

}  // namespace
