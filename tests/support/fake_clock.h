// A fake clock for tests of timing code: while one lives, the display device is the dummy display
// with the fake clock as its modelled time source, so that GetTickCount and Sleep follow it
// without a display adapter; the device installed before comes back afterwards. One at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/display/device.h"

namespace testsupport {

class FakeClock {
 public:
  FakeClock() : device_(platform::DummyDisplayDevice()) {
    now_ = 0;
    device_.timeModelled = [] { return 1; };
    device_.modelledMicroseconds = [] { return now_.load(); };
    device_.advanceModelledTime = [](uint64_t microseconds) { now_ += microseconds; };
    previous_ = platform::SetDisplayDevice(&device_);
  }
  ~FakeClock() { platform::SetDisplayDevice(previous_); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Set(uint64_t microseconds) { now_ = microseconds; }
  uint64_t Microseconds() const { return now_; }

 private:
  static inline std::atomic<uint64_t> now_{0};
  platform::DisplayDevice device_;
  const platform::DisplayDevice* previous_ = nullptr;
};

}  // namespace testsupport
