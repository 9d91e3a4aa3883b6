// The video-memory fragmentation test on the emulated adapter with TM_VXD.VXD: the length asked
// about for each kind of surface, contiguous and fragmented video memory (TAVO.INI, TAVOFRAG.INI),
// the primary, a system-memory surface (/novideomemory) as far as the process may read its page
// map, no device (a profile without the board maker's driver), and addresses and lengths that
// would not fit the device's words. The display device is the adapter with its memory hook
// watched, so that the exact address and length the device is asked about can be checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/switch_flags.h"
#include "ddraw/adapter.h"
#include "engine/memory_check.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/test_surfaces.h"
#include "platform/display/device.h"
#include "platform/low_memory.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/page_probe.h"

namespace {

using namespace ddraw;
namespace fs = std::filesystem;

constexpr uint32_t kBase = 0xE0000000;             // the video memory's physical base
constexpr uint32_t kPiece = 64 * 1024;             // TAVOFRAG's FragmentSize
constexpr uint32_t kLastPiece = 63;                // of its 4 MB
constexpr uint32_t kScreenBytes = 1024 * 768 * 2;  // the framebuffer, the heap's first block

// What the display device was asked.
struct Asked {
  const void* address;
  size_t length;
};
std::vector<Asked> asked;

int WatchedMemoryInfo(const void* address, size_t length, uint64_t* physical, int* contiguous) {
  asked.push_back({address, length});
  return adapter::DisplayDevice().memoryInfo(address, length, physical, contiguous);
}

const VidprobeDisplayDevice& WatchedAdapter() {
  static const VidprobeDisplayDevice device = [] {
    VidprobeDisplayDevice d = adapter::DisplayDevice();
    d.memoryInfo = WatchedMemoryInfo;
    return d;
  }();
  return device;
}

DDSURFACEDESC Describe(const char* type, bool noVideoMemory = false) {
  DDSURFACEDESC desc;
  if (std::string_view(type).substr(0, 4) == "PRI_") {
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    return desc;
  }
  EXPECT_TRUE(engine::ParseSurfaceTypeGrammar(type, noVideoMemory, &desc)) << type;
  return desc;
}

class MemoryCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(VIDPROBE_VXD_MODULE, machine_.system() + "/TM_VXD.VXD",
                  fs::copy_options::overwrite_existing);
    platform::SetDisplayDevice(&WatchedAdapter());
    asked.clear();
  }
  void TearDown() override {
    Release();
    engine::ExitTestEngine();
    platform::SetDisplayDevice(&adapter::DisplayDevice());
  }

  // Starts the engine on a profile with its DirectDraw object.
  void Start(const char* profile, const common::SwitchFlags& switches = {}) {
    Release();
    engine::ExitTestEngine();
    machine_.Select(profile);
    ASSERT_EQ(engine::InitTestEngine(0, switches), 0);
    ASSERT_NE(engine::OpenDirectDraw(&directDraw_), engine::kDirectDrawNotFound) << profile;
  }

  // The benchmark's surfaces for a type, the one under test locked.
  DDSURFACEDESC CreateLocked(const DDSURFACEDESC& desc) {
    DDSURFACEDESC locked;
    locked.dwSize = sizeof(locked);
    EXPECT_EQ(engine::CreateTestSurfaces(directDraw_, desc, &surface_, context_, nullptr), 0);
    if (surface_ != nullptr) {
      EXPECT_EQ(surface_->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    }
    return locked;
  }

  void Release() {
    if (surface_ != nullptr) surface_->Unlock(nullptr);
    if (directDraw_ != nullptr) engine::ReleaseTestSurfaces(directDraw_, &surface_, context_);
    if (directDraw_ != nullptr) directDraw_->Release();
    directDraw_ = nullptr;
    surface_ = nullptr;
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  IDirectDraw* directDraw_ = nullptr;
  IDirectDrawSurface* surface_ = nullptr;
  engine::TestDrawContext context_;
};

TEST_F(MemoryCheckTest, TheLengthFollowsTheKindOfSurface) {
  Start("TAVO.INI");
  ASSERT_EQ(engine::EngineScreenWidth(), 1024);
  ASSERT_EQ(engine::EngineScreenHeight(), 768);
  struct Case {
    const char* type;
    DWORD width, height;
    LONG pitch;
    std::optional<uint32_t> length;
  };
  const Case cases[] = {
      {"OFF_5R6G5B", 352, 288, 704, 288 * 704 + 352 * 2},
      {"OFF_8R8G8B", 352, 288, 1056, 288 * 1056 + 352 * 3},
      {"OVL_YUY2", 352, 288, 704, 288 * 704 + 352 * 2},
      {"OFF_PAL4", 7, 3, 4, 3 * 4 + 7 * 4 / 8},
      // The primary: the engine's screen, whatever the description says.
      {"PRI_5R6G5B", 1, 1, 4096, 1024 * 768 * 16 / 8},
      {"PRI_8X8R8G8B", 0, 0, 0, 1024 * 768 * 32 / 8},
      {"PRI_PAL8", 0, 0, 0, 1024 * 768},
      // Nothing that does not fit a word, nor a pitch that runs backwards.
      {"OFF_8X8R8G8B", 0x10000, 0x10000, 0x10000, std::nullopt},
      {"OFF_5R6G5B", 352, 288, -704, std::nullopt},
  };
  for (const Case& c : cases) {
    DDSURFACEDESC desc;
    ASSERT_TRUE(engine::ParseSurfaceTypeGrammar(c.type, false, &desc)) << c.type;
    desc.dwWidth = c.width;
    desc.dwHeight = c.height;
    desc.lPitch = c.pitch;
    EXPECT_EQ(engine::FragmentationTestLength(desc), c.length) << c.type;
  }
}

// Surfaces in video memory: the device is asked about the surface's whole address and the
// length of its kind, and reports the physical address of the address map.
TEST_F(MemoryCheckTest, VideoMemoryIsContiguousUnlessTheProfileFragmentsIt) {
  struct Case {
    const char* profile;
    const char* type;
    uint32_t length;
    report::ResultCode result;
    uint32_t address;
  };
  const uint32_t surfaceLength = 288 * 704 + 352 * 2;
  const Case cases[] = {
      {"TAVO.INI", "OFF_5R6G5B", surfaceLength, 0, kBase + kScreenBytes},
      {"TAVO.INI", "OVL_YUY2", surfaceLength, 0, kBase + kScreenBytes},
      {"TAVO.INI", "PRI_5R6G5B", kScreenBytes, 0, kBase},
      // Piece i lies at the base + (63 - i) x 64K; the surface starts piece 24.
      {"TAVOFRAG.INI", "OFF_5R6G5B", surfaceLength, report::ERR_FRAGMENTED,
       kBase + (kLastPiece - kScreenBytes / kPiece) * kPiece},
      {"TAVOFRAG.INI", "OVL_UYVY", surfaceLength, report::ERR_FRAGMENTED,
       kBase + (kLastPiece - kScreenBytes / kPiece) * kPiece},
      {"TAVOFRAG.INI", "PRI_5R6G5B", kScreenBytes, report::ERR_FRAGMENTED,
       kBase + kLastPiece * kPiece},
  };
  for (const Case& c : cases) {
    Start(c.profile);
    DDSURFACEDESC locked = CreateLocked(Describe(c.type));
    ASSERT_NE(surface_, nullptr) << c.profile << " " << c.type;
    if (std::string_view(c.type) != "PRI_5R6G5B") {
      ASSERT_EQ(locked.lPitch, 704);
    }
    asked.clear();
    uint32_t address = 0;
    EXPECT_EQ(engine::CheckVideoMemoryFragmentation(locked, context_, &address), c.result)
        << c.profile << " " << c.type;
    EXPECT_EQ(address, c.address) << c.profile << " " << c.type;
    // Request 4 asks about the address alone, request 5 about the length; the address is the
    // surface's own, never a cut one.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].address, locked.lpSurface);
    EXPECT_EQ(asked[0].length, 0u);
    EXPECT_EQ(asked[1].address, locked.lpSurface);
    EXPECT_EQ(asked[1].length, c.length) << c.type;
    EXPECT_EQ(platform::FromLowAddressWord(platform::LowAddressWord(locked.lpSurface)),
              locked.lpSurface);
  }
}

// With /novideomemory the surface lies in system memory: the answer comes from the process's page
// map when it may read the frame numbers and the physical address fits a word, else ERR_VXDSTART.
TEST_F(MemoryCheckTest, SystemMemoryIsAnsweredFromThePageMapOrNotAtAll) {
  common::SwitchFlags switches;
  switches.noVideoMemory = 1;
  Start("TAVO.INI", switches);
  DDSURFACEDESC locked = CreateLocked(Describe("OFF_5R6G5B", true));
  ASSERT_NE(surface_, nullptr);
  ASSERT_EQ(locked.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
  const uint32_t length =
      locked.dwHeight * static_cast<uint32_t>(locked.lPitch) + locked.dwWidth * 2;
  uint32_t address = 0;
  const report::ResultCode result =
      engine::CheckVideoMemoryFragmentation(locked, context_, &address);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].address, locked.lpSurface);

  std::optional<testsupport::PhysicalRange> range =
      testsupport::ReadPhysicalRange(locked.lpSurface, length);
  if (range && range->address >> 32 == 0) {
    EXPECT_EQ(result, range->contiguous ? 0 : report::ERR_FRAGMENTED);
    EXPECT_EQ(address, range->address);
  } else {
    EXPECT_EQ(result, report::ERR_VXDSTART);
    EXPECT_EQ(address, 0u);
  }
}

TEST_F(MemoryCheckTest, WithoutTheBoardsDeviceTheTestCannotRun) {
  Start("GENERIC.INI");  // no board maker's driver: TM_VXD.VXD does not open
  ASSERT_EQ(engine::VxdHandle(), nullptr);
  DDSURFACEDESC locked = CreateLocked(Describe("OFF_5R6G5B"));
  ASSERT_NE(surface_, nullptr);
  uint32_t address = 0x1234;
  EXPECT_EQ(engine::CheckVideoMemoryFragmentation(locked, context_, &address), report::ERR_VXDOPEN);
  EXPECT_EQ(address, 0u);
  EXPECT_TRUE(asked.empty());

  Release();
  engine::ExitTestEngine();  // nor without the engine
  EXPECT_EQ(engine::CheckVideoMemoryFragmentation(locked, context_, &address), report::ERR_VXDOPEN);
}

TEST_F(MemoryCheckTest, WhatDoesNotFitAWordOrIsNobodysMemoryFailsTheRequest) {
  Start("TAVO.INI");
  DDSURFACEDESC locked = CreateLocked(Describe("OFF_5R6G5B"));
  ASSERT_NE(surface_, nullptr);
  uint32_t address = 0;

  // An address above 4 GiB would be cut to 0x1000: it is never sent.
  DDSURFACEDESC high = locked;
  high.lpSurface = reinterpret_cast<void*>((uintptr_t{1} << 32) | 0x1000);
  EXPECT_EQ(engine::CheckVideoMemoryFragmentation(high, context_, &address), report::ERR_VXDSTART);
  // Nor a length beyond 32 bits.
  DDSURFACEDESC huge = locked;
  huge.dwHeight = 0x10000;
  huge.lPitch = 0x10000;
  EXPECT_EQ(engine::CheckVideoMemoryFragmentation(huge, context_, &address), report::ERR_VXDSTART);
  EXPECT_TRUE(asked.empty());

  // Memory that is not the adapter's: the device's request fails.
  const size_t bytes = 1 << 16;
  void* other = platform::AllocateLowMemory(bytes);
  ASSERT_NE(other, nullptr);
  DDSURFACEDESC elsewhere = locked;
  elsewhere.lpSurface = other;
  EXPECT_EQ(engine::CheckVideoMemoryFragmentation(elsewhere, context_, &address),
            report::ERR_VXDSTART);
  EXPECT_EQ(address, 0u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].address, other);
  platform::FreeLowMemory(other, bytes);
}

}  // namespace
