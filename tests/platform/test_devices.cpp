// The host table the platform gives device drivers: its queryMemory asks the installed display
// device with the word turned back into the address, and refuses what does not fit 32-bit words;
// and the process's page map, which answers for memory outside any device.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/abi/device_driver.h"
#include "platform/devices.h"
#include "platform/display/device.h"
#include "platform/low_memory.h"
#include "platform/page_map.h"
#include "support/crash_trial.h"
#include "support/page_probe.h"

namespace {

// A display device that knows one range of memory and records what it is asked.
struct Asked {
  const void* address;
  size_t length;
};
std::vector<Asked> asked;
const uint8_t* knownStart = nullptr;
size_t knownLength = 0;
uint64_t knownPhysical = 0;

int KnownMemoryInfo(const void* address, size_t length, uint64_t* physical, int* contiguous) {
  asked.push_back({address, length});
  const uint8_t* at = static_cast<const uint8_t*>(address);
  if (at < knownStart || at >= knownStart + knownLength) return 0;
  *physical = knownPhysical + static_cast<uint64_t>(at - knownStart);
  *contiguous = length <= 4096 ? 1 : 0;
  return 1;
}

class DeviceHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = static_cast<uint8_t*>(platform::AllocateLowMemory(kBytes));
    ASSERT_NE(memory_, nullptr);
    knownStart = memory_;
    knownLength = kBytes;
    knownPhysical = 0x10000000;
    asked.clear();
    device_ = platform::DummyDisplayDevice();
    device_.memoryInfo = KnownMemoryInfo;
    platform::SetDisplayDevice(&device_);
  }
  void TearDown() override {
    platform::SetDisplayDevice(nullptr);
    platform::FreeLowMemory(memory_, kBytes);
  }

  static constexpr size_t kBytes = 3 * 4096;
  uint8_t* memory_ = nullptr;
  platform::DisplayDevice device_{};
};

TEST_F(DeviceHostTest, TheTableLivesAndCarriesItsSize) {
  const VidprobeDeviceHost& host = platform::DeviceHost();
  EXPECT_EQ(&host, &platform::DeviceHost());
  EXPECT_EQ(host.size, sizeof(VidprobeDeviceHost));
  ASSERT_NE(host.findAtom, nullptr);
  ASSERT_NE(host.queryMemory, nullptr);
}

TEST_F(DeviceHostTest, QueryMemoryAsksTheDisplayDeviceAboutTheWholeAddress) {
  const VidprobeDeviceHost& host = platform::DeviceHost();
  const uint32_t word = platform::LowAddressWord(memory_ + 100);
  ASSERT_NE(word, 0u);
  struct Case {
    uint32_t length;
    int contiguous;
  };
  for (const Case& c : {Case{0, 1}, Case{4096, 1}, Case{8000, 0}}) {
    asked.clear();
    uint32_t reported = 0;
    int contiguous = -1;
    ASSERT_EQ(host.queryMemory(word, c.length, &reported, &contiguous), 1) << c.length;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].address, memory_ + 100) << c.length;
    EXPECT_EQ(asked[0].length, c.length);
    EXPECT_EQ(reported, 0x10000000u + 100);
    EXPECT_EQ(contiguous, c.contiguous) << c.length;
  }
}

TEST_F(DeviceHostTest, QueryMemoryRefusesWhatDoesNotFitTheWords) {
  const VidprobeDeviceHost& host = platform::DeviceHost();
  const uint32_t word = platform::LowAddressWord(memory_);
  uint32_t reported = 0;
  int contiguous = 0;

  // A physical address beyond 32 bits is never handed out cut.
  knownPhysical = uint64_t{1} << 32;
  EXPECT_EQ(host.queryMemory(word, 16, &reported, &contiguous), 0);
  knownPhysical = 0xFFFFF000;
  EXPECT_EQ(host.queryMemory(word, 16, &reported, &contiguous), 1);
  EXPECT_EQ(reported, 0xFFFFF000u);

  // A range past the end of the 32-bit address space, the address 0 and missing answers are
  // refused without asking the device.
  asked.clear();
  EXPECT_EQ(host.queryMemory(0xFFFFFF00u, 0x101, &reported, &contiguous), 0);
  EXPECT_EQ(host.queryMemory(0, 16, &reported, &contiguous), 0);
  EXPECT_EQ(host.queryMemory(word, 16, nullptr, &contiguous), 0);
  EXPECT_EQ(host.queryMemory(word, 16, &reported, nullptr), 0);
  EXPECT_TRUE(asked.empty());

  // Memory the device does not know.
  EXPECT_EQ(host.queryMemory(word + kBytes, 0, &reported, &contiguous), 0);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(DeviceHostTest, WithoutTheDevicesHookNothingIsKnown) {
  const VidprobeDeviceHost& host = platform::DeviceHost();
  const uint32_t word = platform::LowAddressWord(memory_);
  uint32_t reported = 0;
  int contiguous = 0;
  device_.size = offsetof(platform::DisplayDevice, memoryInfo);  // a device built before the hook
  EXPECT_EQ(host.queryMemory(word, 16, &reported, &contiguous), 0);
  device_.size = sizeof(platform::DisplayDevice);
  device_.memoryInfo = nullptr;
  EXPECT_EQ(host.queryMemory(word, 16, &reported, &contiguous), 0);
  platform::SetDisplayDevice(nullptr);  // the dummy display
  EXPECT_EQ(host.queryMemory(word, 16, &reported, &contiguous), 0);
  EXPECT_TRUE(asked.empty());
}

// --- The page map ------------------------------------------------------------------------------

// Takes CAP_SYS_ADMIN away from the calling process for good (a child's business).
bool DropSysAdmin() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t bit = uint32_t{1} << (CAP_SYS_ADMIN % 32);
  data[CAP_SYS_ADMIN / 32].effective &= ~bit;
  data[CAP_SYS_ADMIN / 32].permitted &= ~bit;
  data[CAP_SYS_ADMIN / 32].inheritable &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

TEST(PageMapTest, TheLayoutIsWhatTheKernelShowsOrNothing) {
  const size_t page = platform::PageSize();
  const size_t bytes = 4 * page;
  auto* memory = static_cast<uint8_t*>(platform::AllocateLowMemory(bytes));
  ASSERT_NE(memory, nullptr);
  memory[page + 7] = 0x5A;
  struct Case {
    size_t offset;
    size_t length;
  };
  for (const Case& c : {Case{0, 0}, Case{100, 1}, Case{page - 1, 2}, Case{10, 3 * page}}) {
    uint64_t physical = 0;
    bool contiguous = false;
    const bool answered =
        platform::PhysicalLayout(memory + c.offset, c.length, &physical, &contiguous);
    // The kernel's own word on the same pages, which the call has made present.
    std::optional<testsupport::PhysicalRange> expected =
        testsupport::ReadPhysicalRange(memory + c.offset, c.length);
    ASSERT_EQ(answered, expected.has_value()) << c.offset << " " << c.length;
    if (expected) {
      EXPECT_EQ(physical, expected->address) << c.offset;
      EXPECT_EQ(physical % page, (c.offset % page)) << c.offset;
      EXPECT_EQ(contiguous, expected->contiguous) << c.offset << " " << c.length;
    }
  }
  EXPECT_EQ(memory[page + 7], 0x5A);  // touching writes back what was there
  EXPECT_FALSE(platform::PhysicalLayout(nullptr, 1, nullptr, nullptr));

  // Without CAP_SYS_ADMIN the frame numbers read as 0: no answer.
  EXPECT_TRUE(testsupport::RunInChild([&] {
    if (!DropSysAdmin()) return false;
    uint64_t physical = 0;
    bool contiguous = false;
    return !platform::PhysicalLayout(memory, 2 * page, &physical, &contiguous) &&
           !testsupport::FrameNumbers(memory, 2 * page).has_value();
  }));
  platform::FreeLowMemory(memory, bytes);
}

}  // namespace
