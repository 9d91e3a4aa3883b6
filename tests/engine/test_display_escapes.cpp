// The engine's side of the board maker's filter escape: the request as a driver of the tests'
// own receives it and what its answers mean; on the emulated adapter, which requests each
// operation sends (a mode with a filter the driver lacks is never sent); and what the modes do to
// the picture at scan-out, for a stretched blit onto the primary and for an overlay, also where a
// scan-out rectangle cuts the overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "ddraw/adapter.h"
#include "engine/display_escapes.h"
#include "engine/test_engine.h"
#include "platform/abi/filter_escape.h"
#include "platform/display.h"
#include "platform/display/device.h"
#include "platform/low_memory.h"
#include "platform/window_system.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/temp_dir.h"

namespace {

namespace fe = filter_escape;
using namespace ddraw;
using testsupport::Ref;

constexpr uint32_t kBoth = fe::kFilterX | fe::kFilterY;

// ---------------------------------------------------------------------------------------------
// A driver of the tests' own: it checks every request against the escape's layout, notes the
// functions, writes `writes` into the blocks of the two questions and answers `answer`.

struct FakeDriver {
  int32_t answer = 0;
  uint32_t writes = 0;
  std::vector<uint32_t> functions;
  std::vector<uint32_t> setModes;
  std::vector<const void*> blocks;
  std::vector<std::string> problems;
};
FakeDriver fake;

int32_t FakeEscape(int32_t number, size_t inSize, const void* in, size_t outSize, void* out) {
  if (number != fe::kEscape) fake.problems.push_back("escape " + std::to_string(number));
  if (outSize != 0 || out != nullptr) fake.problems.push_back("an output buffer");
  if (in == nullptr || inSize != fe::kRequestSize) {
    fake.problems.push_back("request of " + std::to_string(inSize) + " bytes");
    return 1;
  }
  if (fe::LoadWord(in, fe::kIdentifierOffset) != fe::kIdentifier ||
      fe::LoadWord(in, fe::kZeroWordOffset) != 0 ||
      fe::LoadWord(in, fe::kFixedWordOffset) != fe::kFixedWord ||
      fe::LoadWord(in, fe::kReservedOffset) != 0) {
    fake.problems.push_back("request words");
  }
  void* block = platform::FromLowAddressWord(fe::LoadWord(in, fe::kBlockOffset));
  if (!platform::IsLowMemory(block, 8)) {
    fake.problems.push_back("block not in low memory");
    return 1;
  }
  const uint32_t function = fe::LoadWord(block, fe::kFunctionOffset);
  const uint32_t size = fe::LoadWord(block, fe::kSizeOffset);
  if (fe::BlockSize(function) == 0 || size != fe::BlockSize(function) ||
      !platform::IsLowMemory(block, size)) {
    fake.problems.push_back("block of " + std::to_string(size) + " bytes");
    return 1;
  }
  fake.functions.push_back(function);
  fake.blocks.push_back(block);
  if (function == fe::kSetFilterMode) {
    fake.setModes.push_back(fe::LoadWord(block, fe::kValueOffset));
  } else {
    fe::StoreWord(block, fe::kValueOffset, fake.writes);
  }
  return fake.answer;
}

class FakeDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeDriver{};
    device_.displayMode = [](VidprobeDisplayMode* mode) {
      *mode = {640, 480, 16, 0};
      return 1;
    };
    device_.escape = FakeEscape;
    platform::SetDisplayDevice(&device_);
  }
  void TearDown() override { platform::SetDisplayDevice(&adapter::DisplayDevice()); }

  platform::DisplayDevice device_ = platform::DummyDisplayDevice();
};

TEST_F(FakeDriverTest, EachRequestIsLaidOutAsTheDriverReadsItAndItsBlockGivenBack) {
  fake.writes = kBoth;
  uint32_t caps = 0, mode = 0;
  EXPECT_TRUE(engine::QueryFilterCaps(&caps));
  EXPECT_EQ(caps, kBoth);
  EXPECT_TRUE(engine::GetFilterMode(&mode));
  EXPECT_EQ(mode, kBoth);
  EXPECT_TRUE(engine::SetFilterMode(fe::kFilterY));
  EXPECT_EQ(fake.problems, std::vector<std::string>{});
  EXPECT_EQ(fake.functions, (std::vector<uint32_t>{fe::kQueryFilterCaps, fe::kGetFilterMode,
                                                   fe::kQueryFilterCaps, fe::kSetFilterMode}));
  EXPECT_EQ(fake.setModes, std::vector<uint32_t>{fe::kFilterY});
  for (const void* block : fake.blocks) EXPECT_FALSE(platform::IsLowMemory(block, 1));
}

TEST_F(FakeDriverTest, ZeroOrANegativeAnswerIsSuccessAPositiveOneFailure) {
  struct Case {
    int32_t answer;
    bool success;
  };
  const Case cases[] = {{0, true}, {-1, true}, {INT32_MIN, true}, {1, false}, {INT32_MAX, false}};
  constexpr uint32_t kSentinel = 0x5A5A5A5A;
  for (const Case& c : cases) {
    fake.answer = c.answer;
    fake.writes = fe::kFilterX;
    uint32_t caps = kSentinel, mode = kSentinel;
    EXPECT_EQ(engine::QueryFilterCaps(&caps), c.success) << c.answer;
    EXPECT_EQ(caps, c.success ? fe::kFilterX : kSentinel) << c.answer;  // set only on success
    // The mode is what the block holds, whatever the answer.
    EXPECT_EQ(engine::GetFilterMode(&mode), c.success) << c.answer;
    EXPECT_EQ(mode, fe::kFilterX) << c.answer;
    // A refused question about the filters keeps the mode from being sent.
    fake.functions.clear();
    EXPECT_EQ(engine::SetFilterMode(fe::kFilterX), c.success) << c.answer;
    EXPECT_EQ(fake.functions.size(), c.success ? 2u : 1u) << c.answer;
  }
  EXPECT_EQ(fake.problems, std::vector<std::string>{});
}

TEST_F(FakeDriverTest, WithoutAScreenNothingIsSent) {
  device_.displayMode = [](VidprobeDisplayMode*) { return 0; };
  fake.writes = kBoth;
  uint32_t caps = 0, mode = 0;
  EXPECT_FALSE(engine::QueryFilterCaps(&caps));
  EXPECT_FALSE(engine::GetFilterMode(&mode));
  EXPECT_FALSE(engine::SetFilterMode(0));
  EXPECT_TRUE(fake.functions.empty());
  EXPECT_TRUE(fake.problems.empty());
}

// ---------------------------------------------------------------------------------------------
// On the emulated adapter, with the requests it receives counted on their way.

std::vector<uint32_t> received;  // the functions of the filter requests the adapter got

int32_t CountingEscape(int32_t number, size_t inSize, const void* in, size_t outSize, void* out) {
  if (number == fe::kEscape && in != nullptr && inSize == fe::kRequestSize) {
    const void* block = platform::FromLowAddressWord(fe::LoadWord(in, fe::kBlockOffset));
    if (platform::IsLowMemory(block, 8))
      received.push_back(fe::LoadWord(block, fe::kFunctionOffset));
  }
  return adapter::DisplayDevice().escape(number, inSize, in, outSize, out);
}

class AdapterEscapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The board maker's adapter with the X filter alone.
    machine_.WriteVariant("XONLY.INI", "TAVO.INI", "Filters=X Y", "Filters=X");
    counting_.escape = CountingEscape;
    platform::SetDisplayDevice(&counting_);
  }
  void TearDown() override { platform::SetDisplayDevice(&adapter::DisplayDevice()); }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  platform::DisplayDevice counting_ = adapter::DisplayDevice();
};

TEST_F(AdapterEscapeTest, AModeIsSentOnlyWhenTheDriverHasItsFilters) {
  constexpr uint32_t Q = fe::kQueryFilterCaps, S = fe::kSetFilterMode;
  struct Case {
    const char* profile;
    uint32_t before;  // the adapter's mode before
    uint32_t mode;
    bool set;
    std::vector<uint32_t> sent;
  };
  const Case cases[] = {
      {"XONLY.INI", 0, kBoth, false, {Q}},
      {"XONLY.INI", 0, fe::kFilterY, false, {Q}},
      {"XONLY.INI", 0, fe::kFilterX, true, {Q, S}},
      {"XONLY.INI", fe::kFilterX, 0, true, {Q, S}},
      {"XONLY.INI", fe::kFilterX, fe::kFilterX, true, {Q, S}},
      {"TAVO.INI", 0, kBoth, true, {Q, S}},
      {"TAVO.INI", fe::kFilterY, 0, true, {Q, S}},
      {"TAVO.INI", 0, 8, false, {Q}},
      {"GENERIC.INI", 0, 0, false, {Q}},  // no board maker's driver: the question is refused
  };
  for (const Case& c : cases) {
    machine_.Select(c.profile);
    platform::DisplayMode display;
    ASSERT_TRUE(platform::GetDisplayMode(&display)) << adapter::LastError();
    adapter::SetFilterMode(c.before);
    received.clear();
    EXPECT_EQ(engine::SetFilterMode(c.mode), c.set) << c.profile << " " << c.mode;
    EXPECT_EQ(received, c.sent) << c.profile << " " << c.mode;
    const uint32_t now = c.set ? c.mode : c.before;
    EXPECT_EQ(adapter::FilterMode(), now) << c.profile << " " << c.mode;
    uint32_t mode = 0x5A5A5A5A;
    const bool boardDriver = std::string(c.profile) != "GENERIC.INI";
    EXPECT_EQ(engine::GetFilterMode(&mode), boardDriver) << c.profile;
    EXPECT_EQ(mode, now) << c.profile << " " << c.mode;  // what was set reads back
  }
}

TEST_F(AdapterEscapeTest, TheCapabilitiesAreTheProfilesFilters) {
  struct Case {
    const char* profile;
    bool answered;
    uint32_t caps;
  };
  const Case cases[] = {{"TAVO.INI", true, kBoth},
                        {"XONLY.INI", true, fe::kFilterX},
                        {"GENERIC.INI", false, 0},
                        {"PAL8.INI", false, 0}};
  for (const Case& c : cases) {
    machine_.Select(c.profile);
    platform::DisplayMode display;
    ASSERT_TRUE(platform::GetDisplayMode(&display)) << adapter::LastError();
    uint32_t caps = 0;
    received.clear();
    EXPECT_EQ(engine::QueryFilterCaps(&caps), c.answered) << c.profile;
    EXPECT_EQ(caps, c.caps) << c.profile;
    EXPECT_EQ(received, std::vector<uint32_t>{fe::kQueryFilterCaps}) << c.profile;
  }
}

// ---------------------------------------------------------------------------------------------
// What the modes do to a picture stretched to twice its size, at scan-out: a checkerboard of
// black and white cells, which has sharp edges both ways.

constexpr int kWidth = 352, kHeight = 288;
constexpr int kCell = 16;                                         // in source pixels
constexpr RECT kDest{32, 16, 32 + 2 * kWidth, 16 + 2 * kHeight};  // on the 1024 x 768 screen

bool WhiteCell(int x, int y) {
  return (x / kCell + y / kCell) % 2 == 1;
}

void PaintCheckerboard(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
  const bool uyvy = (f.dwFlags & DDPF_FOURCC) && f.dwFourCC == MakeFourCC('U', 'Y', 'V', 'Y');
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
    for (int x = 0; x < kWidth; ++x) {
      const bool white = WhiteCell(x, y);
      if (f.dwFlags & DDPF_FOURCC) {  // packed 4:2:2: the pixel's luma, neutral chroma
        uint8_t* pair = row + (x / 2) * 4;
        const int luma = uyvy ? 1 + 2 * (x & 1) : 2 * (x & 1);
        pair[luma] = white ? 235 : 16;
        pair[uyvy ? 0 : 1] = pair[uyvy ? 2 : 3] = 128;
      } else {
        const uint32_t value = white ? f.dwRBitMask | f.dwGBitMask | f.dwBBitMask : 0;
        for (DWORD b = 0; b < f.dwRGBBitCount / 8; ++b)
          row[x * f.dwRGBBitCount / 8 + b] = static_cast<uint8_t>(value >> (8 * b));
      }
    }
  }
  ASSERT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
}

enum class Tone { Black, White, Between };

Tone ToneOf(uint32_t rgb) {
  const int channels[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
  if (std::all_of(channels, channels + 3, [](int c) { return c <= 8; })) return Tone::Black;
  if (std::all_of(channels, channels + 3, [](int c) { return c >= 247; })) return Tone::White;
  return Tone::Between;
}

// Checks the scan-out picture of kDest for a mode: every cell's middle shows its colour; the middle
// row of every band of cells blends across each edge it crosses exactly when the X filter is on,
// the middle column of every column of cells exactly when the Y filter is on; without filters no
// pixel is anything but black or white.
void ExpectFiltered(const std::vector<uint32_t>& picture, uint32_t mode, const std::string& what) {
  const int width = kDest.right - kDest.left, height = kDest.bottom - kDest.top;
  ASSERT_EQ(picture.size(), static_cast<size_t>(width) * height) << what;
  auto tone = [&](int x, int y) { return ToneOf(picture[static_cast<size_t>(y) * width + x]); };
  int wrongCells = 0;
  for (int y = kCell / 2; y < kHeight; y += kCell) {
    for (int x = kCell / 2; x < kWidth; x += kCell) {
      if (tone(2 * x, 2 * y) != (WhiteCell(x, y) ? Tone::White : Tone::Black)) ++wrongCells;
    }
  }
  EXPECT_EQ(wrongCells, 0) << what;
  const bool x = (mode & fe::kFilterX) != 0, y = (mode & fe::kFilterY) != 0;
  for (int band = 0; band < kHeight / kCell; ++band) {
    const int row = 2 * (band * kCell + kCell / 2);
    int blends = 0;
    for (int i = 0; i < width; ++i) blends += tone(i, row) == Tone::Between;
    if (x) {
      EXPECT_GE(blends, kWidth / kCell - 1) << what << ", row " << row;
    } else {
      EXPECT_EQ(blends, 0) << what << ", row " << row;
    }
  }
  for (int cells = 0; cells < kWidth / kCell; ++cells) {
    const int column = 2 * (cells * kCell + kCell / 2);
    int blends = 0;
    for (int j = 0; j < height; ++j) blends += tone(column, j) == Tone::Between;
    if (y) {
      EXPECT_GE(blends, kHeight / kCell - 1) << what << ", column " << column;
    } else {
      EXPECT_EQ(blends, 0) << what << ", column " << column;
    }
  }
  if (mode == 0) {
    EXPECT_EQ(std::count_if(picture.begin(), picture.end(),
                            [](uint32_t p) { return ToneOf(p) == Tone::Between; }),
              0)
        << what;
  }
}

class FilterScanOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.Select("TAVO.INI");
    ASSERT_EQ(engine::InitTestEngine(0), 0);
    ASSERT_EQ(engine::OpenDirectDraw(directDraw_.out()), engine::kBoardDriverFound)
        << adapter::LastError();
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    ASSERT_EQ(directDraw_->CreateSurface(&desc, primary_.out(), nullptr), DD_OK);
  }
  void TearDown() override {
    engine::SetFilterMode(0);
    primary_.reset();
    directDraw_.reset();
    engine::ExitTestEngine();
  }

  void Create(DWORD caps, const DDPIXELFORMAT& format, Ref<IDirectDrawSurface>& surface) {
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = caps | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = kWidth;
    desc.dwHeight = kHeight;
    desc.ddpfPixelFormat = format;
    ASSERT_EQ(directDraw_->CreateSurface(&desc, surface.out(), nullptr), DD_OK);
    PaintCheckerboard(surface.get());
  }
  // Red under the destination, so that a picture that is not drawn shows.
  void ClearDest() {
    DDBLTFX fx;
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0xF800;
    RECT dest = kDest;
    ASSERT_EQ(primary_->Blt(&dest, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  Ref<IDirectDraw> directDraw_;
  Ref<IDirectDrawSurface> primary_;
};

const uint32_t kModes[] = {0, fe::kFilterX, fe::kFilterY, kBoth};

struct Source {
  const char* name;
  DDPIXELFORMAT format;
};

TEST_F(FilterScanOutTest, EachModeFiltersABlitStretchedOntoThePrimary) {
  const Source sources[] = {
      {"OFF_5R6G5B", testsupport::Rgb(16, 0xF800, 0x07E0, 0x001F)},  // the screen's own format
      {"OFF_8X8R8G8B", testsupport::Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
      {"OFF_YUY2", testsupport::FourCC("YUY2")},
  };
  for (const Source& source : sources) {
    Ref<IDirectDrawSurface> picture;
    Create(DDSCAPS_OFFSCREENPLAIN, source.format, picture);
    for (uint32_t mode : kModes) {
      ASSERT_TRUE(engine::SetFilterMode(mode)) << mode;
      ClearDest();
      RECT dest = kDest;
      ASSERT_EQ(primary_->Blt(&dest, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
      ExpectFiltered(platform::ScreenScanOut(kDest), mode,
                     std::string(source.name) + " mode " + std::to_string(mode));
    }
  }
}

TEST_F(FilterScanOutTest, EachModeFiltersAShownOverlayAtScanOut) {
  const Source sources[] = {{"OVL_YUY2", testsupport::FourCC("YUY2")},
                            {"OVL_UYVY", testsupport::FourCC("UYVY")}};
  for (const Source& source : sources) {
    ClearDest();
    Ref<IDirectDrawSurface> overlay;
    Create(DDSCAPS_OVERLAY, source.format, overlay);
    RECT dest = kDest;
    ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary_.get(), &dest, DDOVER_SHOW, nullptr), DD_OK);
    // The overlay stays as it was shown; the mode alone changes what the monitor shows.
    for (uint32_t mode : kModes) {
      ASSERT_TRUE(engine::SetFilterMode(mode)) << mode;
      ExpectFiltered(platform::ScreenScanOut(kDest), mode,
                     std::string(source.name) + " mode " + std::to_string(mode));
    }
    ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary_.get(), nullptr, DDOVER_HIDE, nullptr),
              DD_OK);
  }
}

// A window's mirror scans out the window's rectangle alone: wherever the rectangle cuts a shown
// overlay, between source pixels or inside a pair, it must show what the whole screen shows there.
TEST_F(FilterScanOutTest, ARectangleThatCutsAnOverlayShowsWhatTheWholeScreenShowsThere) {
  ClearDest();
  Ref<IDirectDrawSurface> overlay;
  Create(DDSCAPS_OVERLAY, testsupport::FourCC("YUY2"), overlay);
  RECT dest = kDest;
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary_.get(), &dest, DDOVER_SHOW, nullptr), DD_OK);
  const RECT parts[] = {
      {kDest.left + 101, kDest.top + 77, kDest.left + 301, kDest.top + 277},
      {kDest.left + 1, kDest.top + 1, kDest.left + 4, kDest.top + 4},
      {kDest.right - 33, kDest.top + 31, kDest.right, kDest.bottom},
  };
  const int width = kDest.right - kDest.left;
  for (uint32_t mode : kModes) {
    ASSERT_TRUE(engine::SetFilterMode(mode));
    const std::vector<uint32_t> whole = platform::ScreenScanOut(kDest);
    ASSERT_EQ(whole.size(), static_cast<size_t>(width) * (kDest.bottom - kDest.top));
    for (const RECT& part : parts) {
      const std::vector<uint32_t> seen = platform::ScreenScanOut(part);
      const int partWidth = part.right - part.left;
      ASSERT_EQ(seen.size(), static_cast<size_t>(partWidth) * (part.bottom - part.top));
      int differing = 0;
      for (int y = part.top; y < part.bottom; ++y) {
        for (int x = part.left; x < part.right; ++x) {
          differing += seen[static_cast<size_t>(y - part.top) * partWidth + (x - part.left)] !=
                       whole[static_cast<size_t>(y - kDest.top) * width + (x - kDest.left)];
        }
      }
      EXPECT_EQ(differing, 0) << "mode " << mode << ", rectangle at " << part.left << ","
                              << part.top;
    }
  }
}

}  // namespace
