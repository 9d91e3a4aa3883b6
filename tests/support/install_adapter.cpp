// Linked into the suites that run on the emulated display adapter: the adapter is the machine's
// display device while their tests run, as the program installs it at start.
#include <gtest/gtest.h>

#include "ddraw/adapter.h"
#include "platform/display/device.h"

namespace {

class EmulatedAdapter : public ::testing::Environment {
 public:
  void SetUp() override { platform::SetDisplayDevice(&adapter::DisplayDevice()); }
  void TearDown() override { platform::SetDisplayDevice(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const installed =
    ::testing::AddGlobalTestEnvironment(new EmulatedAdapter);

}  // namespace
