// Where the adapter's memory lies physically, as TM_VXD.VXD reports it: the driver's requests 4
// and 5 and their buffer sizes on a host of the test's own; the adapter's address map of its
// video memory, whole or in pieces ([Memory] FragmentSize), through the platform's device host;
// the system memory of its surfaces by the process's page map; and profiles with a FragmentSize
// that makes no sense.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VP_TEST_ASAN 1
#endif

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ddraw/adapter.h"
#include "platform/abi/ddraw.h"
#include "platform/abi/device_driver.h"
#include "platform/devices.h"
#include "platform/display.h"
#include "platform/low_memory.h"
#include "platform/module.h"
#include "platform/page_map.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/page_probe.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Ref;
using testsupport::Rgb;

using namespace ddraw;
namespace fs = std::filesystem;
namespace module = platform::module;

constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorDeviceNotConnected = 1167;

// --- The driver on a host of the test's own ------------------------------------------------------

struct HostCall {
  uint32_t address;
  uint32_t length;
};
std::vector<HostCall> hostCalls;
bool driverAtom = true;
constexpr uint32_t kUnknownAddress = 0xDEAD0000;

int FakeFindAtom(const char* name) {
  return driverAtom && std::strcmp(name, "TAVO_DRIVER") == 0 ? 1 : 0;
}

// Knows every address but one: reports it with the top bits flipped, contiguous below 4 KiB.
int FakeQueryMemory(uint32_t address, uint32_t length, uint32_t* reported, int* contiguous) {
  hostCalls.push_back({address, length});
  if (address == kUnknownAddress) return 0;
  *reported = address ^ 0xF0000000u;
  *contiguous = length < 0x1000 ? 1 : 0;
  return 1;
}

class TmVxdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uint32_t error = 0;
    module_ = module::Load(VIDPROBE_VXD_MODULE, &error);
    ASSERT_NE(module_, nullptr) << "error " << error;
    open_ =
        reinterpret_cast<VidprobeDeviceOpenFn>(module::GetExport(module_, "VidprobeDeviceOpen"));
    control_ = reinterpret_cast<VidprobeDeviceControlFn>(
        module::GetExport(module_, "VidprobeDeviceControl"));
    close_ =
        reinterpret_cast<VidprobeDeviceCloseFn>(module::GetExport(module_, "VidprobeDeviceClose"));
    ASSERT_NE(open_, nullptr);
    ASSERT_NE(control_, nullptr);
    ASSERT_NE(close_, nullptr);
    hostCalls.clear();
    driverAtom = true;
  }
  void TearDown() override {
    if (close_ != nullptr) close_();
    module::Free(module_);
  }

  // A request with the given buffer sizes: the error, the bytes returned and the word written.
  struct Answer {
    uint32_t error;
    size_t returned;
    uint32_t word;
  };
  Answer Send(uint32_t code, const std::vector<uint8_t>& in, size_t outSize) {
    std::vector<uint8_t> out(outSize + 4, 0xCC);
    size_t returned = 99;
    Answer answer;
    answer.error = control_(code, in.data(), in.size(), out.data(), outSize, &returned);
    answer.returned = returned;
    answer.word =
        uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16 | uint32_t{out[3]} << 24;
    return answer;
  }

  const VidprobeDeviceHost host_ = {sizeof(VidprobeDeviceHost), FakeFindAtom, FakeQueryMemory};
  module::ModuleHandle module_ = nullptr;
  VidprobeDeviceOpenFn open_ = nullptr;
  VidprobeDeviceControlFn control_ = nullptr;
  VidprobeDeviceCloseFn close_ = nullptr;
};

// The words go in and out little-endian: 0x12345678 and the length 0x800, then 0x2000.
const std::vector<uint8_t> kAddress = {0x78, 0x56, 0x34, 0x12};
const std::vector<uint8_t> kSmallBlock = {0x78, 0x56, 0x34, 0x12, 0x00, 0x08, 0x00, 0x00};
const std::vector<uint8_t> kLargeBlock = {0x78, 0x56, 0x34, 0x12, 0x00, 0x20, 0x00, 0x00};

TEST_F(TmVxdTest, RequestsFourAndFiveAnswerFromTheHost) {
  ASSERT_EQ(open_(&host_), 0u);
  Answer physical = Send(4, kAddress, 4);
  EXPECT_EQ(physical.error, 0u);
  EXPECT_EQ(physical.returned, 4u);
  EXPECT_EQ(physical.word, 0xE2345678u);
  Answer small = Send(5, kSmallBlock, 4);
  EXPECT_EQ(small.error, 0u);
  EXPECT_EQ(small.returned, 4u);
  EXPECT_EQ(small.word, 1u);
  Answer large = Send(5, kLargeBlock, 4);
  EXPECT_EQ(large.error, 0u);
  EXPECT_EQ(large.word, 0u);
  ASSERT_EQ(hostCalls.size(), 3u);
  EXPECT_EQ(hostCalls[0].address, 0x12345678u);
  EXPECT_EQ(hostCalls[0].length, 0u);  // request 4 asks about the address alone
  EXPECT_EQ(hostCalls[1].length, 0x800u);
  EXPECT_EQ(hostCalls[2].length, 0x2000u);

  // Memory the host does not know.
  const std::vector<uint8_t> unknown = {0x00, 0x00, 0xAD, 0xDE};
  Answer refused = Send(4, unknown, 4);
  EXPECT_EQ(refused.error, kErrorGenFailure);
  EXPECT_EQ(refused.returned, 0u);
}

TEST_F(TmVxdTest, OnlyTheExactBufferSizesAreTaken) {
  ASSERT_EQ(open_(&host_), 0u);
  struct Case {
    uint32_t code;
    size_t inSize;
    size_t outSize;
    uint32_t error;
  };
  const Case cases[] = {
      {4, 4, 4, 0},
      {4, 8, 4, kErrorInvalidParameter},
      {4, 3, 4, kErrorInvalidParameter},
      {4, 4, 8, kErrorInvalidParameter},
      {4, 4, 3, kErrorInvalidParameter},
      {4, 0, 0, kErrorInvalidParameter},
      {5, 8, 4, 0},
      {5, 4, 4, kErrorInvalidParameter},
      {5, 12, 4, kErrorInvalidParameter},
      {5, 8, 2, kErrorInvalidParameter},
      {5, 8, 0, kErrorInvalidParameter},
      {3, 4, 4, kErrorInvalidFunction},
      {6, 8, 4, kErrorInvalidFunction},
  };
  for (const Case& c : cases) {
    hostCalls.clear();
    std::vector<uint8_t> in(c.inSize, 0x10);
    Answer answer = Send(c.code, in, c.outSize);
    EXPECT_EQ(answer.error, c.error) << c.code << " " << c.inSize << " " << c.outSize;
    EXPECT_EQ(answer.returned, c.error == 0 ? 4u : 0u) << c.code << " " << c.inSize;
    EXPECT_EQ(hostCalls.size(), c.error == 0 ? 1u : 0u) << c.code << " " << c.inSize;
  }
  uint8_t out[4];
  size_t returned = 7;
  EXPECT_EQ(control_(4, nullptr, 4, out, 4, &returned), kErrorInvalidParameter);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(control_(4, kAddress.data(), 4, nullptr, 4, &returned), kErrorInvalidParameter);
  EXPECT_TRUE(hostCalls.empty());
}

TEST_F(TmVxdTest, ItOpensOnlyWithTheBoardMakersDriverAndUsesOnlyWhatTheHostHas) {
  driverAtom = false;
  EXPECT_EQ(open_(&host_), kErrorDeviceNotConnected);
  EXPECT_EQ(open_(nullptr), kErrorDeviceNotConnected);
  driverAtom = true;
  VidprobeDeviceHost tooShort = host_;
  tooShort.size = offsetof(VidprobeDeviceHost, findAtom);
  EXPECT_EQ(open_(&tooShort), kErrorDeviceNotConnected);

  // A host from before queryMemory: the device opens, its requests are not supported.
  VidprobeDeviceHost older = host_;
  older.size = offsetof(VidprobeDeviceHost, queryMemory);
  ASSERT_EQ(open_(&older), 0u);
  EXPECT_EQ(Send(4, kAddress, 4).error, kErrorNotSupported);
  EXPECT_TRUE(hostCalls.empty());

  // Opened twice (the older host, then this one): it answers until the second close.
  ASSERT_EQ(open_(&host_), 0u);
  EXPECT_EQ(Send(4, kAddress, 4).error, 0u);
  close_();
  EXPECT_EQ(Send(4, kAddress, 4).error, 0u);
  close_();
  EXPECT_EQ(Send(4, kAddress, 4).error, kErrorNotSupported);
  close_();  // one close too many changes nothing
  ASSERT_EQ(open_(&host_), 0u);
  EXPECT_EQ(Send(4, kAddress, 4).error, 0u);
}

// --- The adapter's memory through the platform's device host ------------------------------------

constexpr HWND kWindow = 0x4711;
constexpr uint32_t kBase = 0xE0000000;             // the video memory's physical base
constexpr uint32_t kPiece = 64 * 1024;             // TAVOFRAG's FragmentSize
constexpr uint32_t kPieces = 64;                   // in its 4 MB
constexpr uint32_t kScreenBytes = 1024 * 768 * 2;  // the framebuffer, the heap's first block
const DDPIXELFORMAT k565 = Rgb(16, 0xF800, 0x07E0, 0x001F);

class AdapterMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(VIDPROBE_VXD_MODULE, root_.system() + "/TM_VXD.VXD",
                  fs::copy_options::overwrite_existing);
    uint32_t error = 0;
    module_ = module::Load("DDraw.DLL", &error);
    ASSERT_NE(module_, nullptr) << "error " << error;
    create_ = reinterpret_cast<DirectDrawCreateFn>(module::GetExport(module_, "DirectDrawCreate"));
    ASSERT_NE(create_, nullptr);
  }
  void TearDown() override {
    platform::CloseDevice(vxd_);
    directDraw_.reset();
    module::Free(module_);
  }

  // Starts the adapter on a profile and opens the board's device.
  void Open(const std::string& profile) {
    platform::CloseDevice(vxd_);
    vxd_ = nullptr;
    directDraw_.reset();
    machine_.Select(profile);
    ASSERT_EQ(create_(nullptr, directDraw_.out(), nullptr), DD_OK) << adapter::LastError();
    ASSERT_EQ(directDraw_->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
    uint32_t error = 0;
    vxd_ = platform::OpenDevice("\\\\.\\TM_VXD.VXD", &error);
    ASSERT_NE(vxd_, nullptr) << "error " << error;
  }

  // A surface, locked whole: its description.
  DDSURFACEDESC CreateLocked(Ref<IDirectDrawSurface>& surface, DWORD caps, DWORD width = 0,
                             DWORD height = 0) {
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = caps;
    if (width != 0) {
      desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      desc.dwWidth = width;
      desc.dwHeight = height;
      desc.ddpfPixelFormat = k565;
    }
    EXPECT_EQ(directDraw_->CreateSurface(&desc, surface.out(), nullptr), DD_OK);
    DDSURFACEDESC locked;
    locked.dwSize = sizeof(locked);
    if (surface) {
      EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    }
    return locked;
  }

  // Request 4 for an address, request 5 for an address and a length; nothing when they fail.
  std::optional<uint32_t> PhysicalAddress(const void* address) {
    return Ask(4, platform::LowAddressWord(address), 0);
  }
  std::optional<uint32_t> Contiguous(const void* address, uint32_t length) {
    return Ask(5, platform::LowAddressWord(address), length);
  }
  std::optional<uint32_t> Ask(uint32_t code, uint32_t word, uint32_t length) {
    const uint32_t in[2] = {word, length};  // the machine is little-endian
    uint32_t out = 0xCCCCCCCC;
    size_t returned = 0;
    if (!platform::DeviceIoControl(vxd_, code, in, code == 4 ? 4 : 8, &out, 4, &returned))
      return std::nullopt;
    EXPECT_EQ(returned, 4u);
    return out;
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  const testsupport::TempMachineRoot& root_ = machine_.root();
  module::ModuleHandle module_ = nullptr;
  DirectDrawCreateFn create_ = nullptr;
  Ref<IDirectDraw> directDraw_;
  platform::DeviceHandle vxd_ = nullptr;
};

// The screen, then a 352 x 288 16-bit surface (pitch 704) right after it, then a 16 x 16 one
// (pitch 32) after that: where each lies in the two address maps.
TEST_F(AdapterMemoryTest, VideoMemoryIsReportedByTheAddressMap) {
  const uint32_t offscreen = kScreenBytes;       // 0x180000: piece 24
  const uint32_t small = kScreenBytes + 202752;  // 0x1B1800: piece 27, 6144 bytes in
  struct Case {
    const char* profile;
    uint32_t primary, offscreen, small;  // the physical addresses
    uint32_t primaryWhole, offscreenWhole, smallWhole;
  };
  const Case cases[] = {
      {"TAVO.INI", kBase, kBase + offscreen, kBase + small, 1, 1, 1},
      // Piece i of 64 lies at the base + (63 - i) x 64K.
      {"TAVOFRAG.INI", kBase + (kPieces - 1) * kPiece, kBase + (kPieces - 1 - 24) * kPiece,
       kBase + (kPieces - 1 - 27) * kPiece + 6144, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Open(c.profile);
    Ref<IDirectDrawSurface> primary, surface, tiny;
    DDSURFACEDESC p = CreateLocked(primary, DDSCAPS_PRIMARYSURFACE);
    DDSURFACEDESC o = CreateLocked(surface, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 352, 288);
    DDSURFACEDESC s = CreateLocked(tiny, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 16, 16);
    ASSERT_TRUE(primary && surface && tiny) << c.profile;
    const auto* heap = static_cast<const uint8_t*>(p.lpSurface);
    ASSERT_EQ(static_cast<const uint8_t*>(o.lpSurface), heap + offscreen);
    ASSERT_EQ(static_cast<const uint8_t*>(s.lpSurface), heap + small);
    ASSERT_EQ(o.lPitch, 704);
    ASSERT_EQ(s.lPitch, 32);

    EXPECT_EQ(PhysicalAddress(p.lpSurface), c.primary) << c.profile;
    EXPECT_EQ(PhysicalAddress(o.lpSurface), c.offscreen) << c.profile;
    EXPECT_EQ(PhysicalAddress(s.lpSurface), c.small) << c.profile;
    // The lengths the fragmentation test asks about: the screen's, and height x pitch + one row.
    EXPECT_EQ(Contiguous(p.lpSurface, kScreenBytes), c.primaryWhole) << c.profile;
    EXPECT_EQ(Contiguous(o.lpSurface, 288 * 704 + 352 * 2), c.offscreenWhole) << c.profile;
    EXPECT_EQ(Contiguous(s.lpSurface, 16 * 32 + 16 * 2), c.smallWhole) << c.profile;
  }
}

TEST_F(AdapterMemoryTest, RangesEndInsideTheVideoMemoryAndPiecesEndWhereTheyEnd) {
  Open("TAVOFRAG.INI");
  Ref<IDirectDrawSurface> primary;
  DDSURFACEDESC p = CreateLocked(primary, DDSCAPS_PRIMARYSURFACE);
  ASSERT_TRUE(primary);
  const auto* heap = static_cast<const uint8_t*>(p.lpSurface);
  const uint32_t size = kPieces * kPiece;
  struct Case {
    uint32_t offset;
    uint32_t length;
    std::optional<uint32_t> contiguous;
  };
  const Case cases[] = {
      {0, kPiece, 1},               // the whole first piece
      {0, kPiece + 1, 0},           // one byte into the next
      {kPiece - 1, 1, 1},           // the first piece's last byte
      {kPiece - 1, 2, 0},           // across the border
      {size - 8, 8, 1},             // the last bytes of the video memory
      {size - 8, 9, std::nullopt},  // past its end: not the adapter's memory
      {size, 1, std::nullopt},      // just after it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Contiguous(heap + c.offset, c.length), c.contiguous) << c.offset << " " << c.length;
  }
  EXPECT_EQ(PhysicalAddress(heap + size - 1), kBase + kPiece - 1);  // the last piece lies first
  EXPECT_EQ(PhysicalAddress(heap + size), std::nullopt);
}

TEST_F(AdapterMemoryTest, MemoryTheAdapterDoesNotKnowIsNotReported) {
  Open("TAVO.INI");
  const size_t bytes = 2 * platform::PageSize();
  void* other = platform::AllocateLowMemory(bytes);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(PhysicalAddress(other), std::nullopt);
  EXPECT_EQ(Contiguous(other, 16), std::nullopt);
  platform::FreeLowMemory(other, bytes);
}

// A system-memory surface: the page map answers when the process may read the frame numbers and
// the first byte's physical address fits 32 bits; otherwise both requests fail.
TEST_F(AdapterMemoryTest, SystemMemoryIsReportedByThePageMapOrNotAtAll) {
  Open("TAVO.INI");
  Ref<IDirectDrawSurface> surface;
  DDSURFACEDESC locked =
      CreateLocked(surface, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 352, 288);
  ASSERT_TRUE(surface);
  ASSERT_NE(platform::LowAddressWord(locked.lpSurface), 0u);
  const uint32_t length = 288 * 704 + 352 * 2;
  std::optional<uint32_t> physical = PhysicalAddress(locked.lpSurface);
  std::optional<uint32_t> contiguous = Contiguous(locked.lpSurface, length);

  std::optional<testsupport::PhysicalRange> range =
      testsupport::ReadPhysicalRange(locked.lpSurface, length);
  if (range && range->address >> 32 == 0) {
    EXPECT_EQ(physical, range->address);
    EXPECT_EQ(contiguous, range->contiguous ? 1u : 0u);
  } else {
    EXPECT_EQ(physical, std::nullopt);
    EXPECT_EQ(contiguous, std::nullopt);
  }

  // The surface owns whole pages and nothing after them.
  const size_t page = platform::PageSize();
  const size_t owned = (size_t{288} * 704 + page - 1) / page * page;
  EXPECT_EQ(Contiguous(locked.lpSurface, static_cast<uint32_t>(owned + 1)), std::nullopt);
  ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
  const void* gone = locked.lpSurface;
  surface.reset();
  EXPECT_EQ(PhysicalAddress(gone), std::nullopt);
}

// Under AddressSanitizer the video memory that is not handed out is poisoned, and memory given
// back to the system leaves no poison behind.
TEST_F(AdapterMemoryTest, VideoMemoryOutsideTheBlocksIsPoisoned) {
#ifndef VP_TEST_ASAN
  GTEST_SKIP() << "built without AddressSanitizer";
#else
  Open("TAVO.INI");
  Ref<IDirectDrawSurface> primary, surface;
  DDSURFACEDESC p = CreateLocked(primary, DDSCAPS_PRIMARYSURFACE);
  CreateLocked(surface, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 352, 288);
  ASSERT_TRUE(primary && surface);
  const auto* heap = static_cast<const uint8_t*>(p.lpSurface);
  const uint8_t* end = heap + kScreenBytes + 288 * 704;  // where the surface's block ends
  const uint8_t* last = heap + kPieces * kPiece - 1;     // the last byte of the 4 MB
  EXPECT_EQ(__asan_address_is_poisoned(heap), 0);
  EXPECT_EQ(__asan_address_is_poisoned(end - 1), 0);
  EXPECT_EQ(__asan_address_is_poisoned(end), 1);
  EXPECT_EQ(__asan_address_is_poisoned(last), 1);
  ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
  surface.reset();
  EXPECT_EQ(__asan_address_is_poisoned(heap + kScreenBytes), 1);

  // The adapter stops (its profile is gone) and gives its memory back.
  primary.reset();
  platform::CloseDevice(vxd_);
  vxd_ = nullptr;
  directDraw_.reset();
  machine_.Select("NOSUCH.INI");
  testing::internal::CaptureStderr();
  EXPECT_EQ(create_(nullptr, directDraw_.out(), nullptr), DDERR_NODIRECTDRAWHW);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(__asan_address_is_poisoned(last), 0);
  EXPECT_EQ(__asan_address_is_poisoned(end), 0);
#endif
}

// --- Profiles ---------------------------------------------------------------------------------

TEST_F(AdapterMemoryTest, ANonsensicalFragmentSizeKeepsTheAdapterFromStarting) {
  const std::string tavo = testsupport::ReadFile(root_.system() + "/TAVO.INI");
  const size_t memory = tavo.find("VideoMemory=4M\n");
  ASSERT_NE(memory, std::string::npos);
  struct Case {
    const char* value;
    bool starts;
  };
  const Case cases[] = {
      {"0", true},    {"4K", true},   {"64K", true},   {"0x10000", true},
      {"256M", true}, {"yes", false}, {"abc", false},  {"5000", false},
      {"2K", false},  {"96K", false}, {"512M", false}, {"-64K", false},
  };
  for (const Case& c : cases) {
    std::string text = tavo;
    text.insert(memory, std::string("FragmentSize=") + c.value + "\n");
    testsupport::WriteFile(root_.system() + "/FRAGBAD.INI", text);
    machine_.Select("FRAGBAD.INI");
    Ref<IDirectDraw> object;
    testing::internal::CaptureStderr();
    const HRESULT result = create_(nullptr, object.out(), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.starts ? DD_OK : DDERR_GENERIC) << c.value;
    const std::string error = platform::DisplayDriverError();
    if (c.starts) {
      EXPECT_EQ(error, "") << c.value;
    } else {
      EXPECT_NE(error.find("Display adapter profile FRAGBAD.INI: [Memory] FragmentSize: "),
                std::string::npos)
          << error;
      EXPECT_NE(error.find(c.value), std::string::npos) << error;
    }
  }
}

}  // namespace
