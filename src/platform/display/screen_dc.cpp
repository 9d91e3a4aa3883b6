// Device contexts of the whole screen and the display driver's escapes sent through them.
#include <set>

#include "platform/display.h"
#include "platform/display/device.h"
#include "platform/display/hooks.h"

namespace platform {

namespace {

// The device contexts handed out and not given back, and the number of the last one.
struct ScreenContexts {
  std::set<uint32_t> live;
  uint32_t last = 0;
};

ScreenContexts& Contexts() {
  static auto* contexts = new ScreenContexts;  // outlives whatever is released at exit
  return *contexts;
}

}  // namespace

using display::DeviceHook;

ScreenDC GetScreenDC() {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    VidprobeDisplayMode mode{};
    if (!DeviceHook(&DisplayDevice::displayMode)(&mode)) return kNoScreenDC;
    ScreenContexts& contexts = Contexts();
    uint32_t number = contexts.last;
    do {
      ++number;  // 0 is no device context; numbers in use are skipped after a wrap
    } while (number == 0 || contexts.live.count(number) != 0);
    contexts.live.insert(number);
    contexts.last = number;
    return static_cast<ScreenDC>(number);
  } catch (...) {
    return kNoScreenDC;
  }
}

void ReleaseScreenDC(ScreenDC dc) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    Contexts().live.erase(static_cast<uint32_t>(dc));
  } catch (...) {
  }
}

int ExtEscape(ScreenDC dc, int escape, size_t inSize, const void* in, size_t outSize, void* out) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    if (Contexts().live.count(static_cast<uint32_t>(dc)) == 0) return kEscapeRefused;
    return DeviceHook(&DisplayDevice::escape)(escape, inSize, in, outSize, out);
  } catch (...) {
    return kEscapeRefused;
  }
}

}  // namespace platform
