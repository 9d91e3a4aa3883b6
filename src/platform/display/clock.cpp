// The tick counter: the installed display device's modelled clock when its timing is modelled,
// else the monotonic clock.
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/display/hooks.h"

namespace platform {

using display::DeviceHook;

uint32_t GetTickCount() {
  {
    // Held across both hooks, so the device cannot be swapped between asking whether time is
    // modelled and reading it.
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    if (DeviceHook(&DisplayDevice::timeModelled)()) {
      // Microseconds become milliseconds by truncation, then are cut to 32 bits: 5,000,000,999 µs
      // gives 5,000,000 ms.
      return static_cast<uint32_t>(DeviceHook(&DisplayDevice::modelledMicroseconds)() / 1000);
    }
  }
  // The steady clock's epoch is arbitrary; the cast to 32 bits makes this count wrap like the
  // modelled one.
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void Sleep(uint32_t milliseconds) {
  {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    if (DeviceHook(&DisplayDevice::timeModelled)()) {
      // Widened to 64 bits first, so even 4,294,967,295 ms fits once in microseconds.
      DeviceHook (&DisplayDevice::advanceModelledTime)(uint64_t{milliseconds} * 1000);
      return;
    }
  }
  // The real sleep happens after the lock is released, so other threads keep using the display
  // meanwhile; a throwing sleep simply returns.
  try {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  } catch (...) {
  }
}

void ChargeMemoryWrite(uint64_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  if (DeviceHook(&DisplayDevice::timeModelled)())
    DeviceHook (&DisplayDevice::chargeMemoryWrite)(bytes);
}

}  // namespace platform
