// Inside the display services: the installed device's hooks.
#pragma once

#include "platform/display/device.h"

namespace platform::display {

// The installed device, or the dummy display.
const DisplayDevice& InstalledDevice();

// The installed device's hook, or the dummy's when the device's table is too short to hold it or
// leaves it null.
template <typename Hook>
Hook DeviceHook(Hook DisplayDevice::*hook) {
  const DisplayDevice& dummy = DummyDisplayDevice();
  const DisplayDevice& device = InstalledDevice();
  const size_t end = static_cast<size_t>(reinterpret_cast<const char*>(&(dummy.*hook)) -
                                         reinterpret_cast<const char*>(&dummy)) +
                     sizeof(Hook);
  if (device.size >= end && device.*hook != nullptr) return device.*hook;
  return dummy.*hook;
}

}  // namespace platform::display
