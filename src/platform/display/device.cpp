// The installed display device and the dummy display, and the display's mode and DirectDraw as the
// program and the modules ask for them.
#include <algorithm>
#include <atomic>
#include <string>

#include "platform/abi/ddraw_results.h"
#include "platform/atoms.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/display/device.h"
#include "platform/display/hooks.h"

namespace platform {

namespace {

// The dummy display: no screen, no palette, no modelled time, no DirectDraw and no escapes.
const DisplayDevice kDummy = {
    sizeof(DisplayDevice),
    /*start=*/[] {},
    /*displayMode=*/[](VidprobeDisplayMode*) { return 0; },
    /*lastError=*/
    [](char* text, size_t capacity) -> size_t {
      // The empty text is written only when there is room for its terminator; the reported length
      // is always 0.
      if (text != nullptr && capacity > 0) *text = '\0';
      return 0;
    },
    /*setDesktopSize=*/[](int32_t, int32_t) {},
    /*screenSize=*/[](int32_t*, int32_t*) { return 0; },
    /*fillRects=*/[](const VidprobeRect*, size_t, uint32_t) {},
    /*drawMonoBitmap=*/
    [](const uint8_t*, int32_t, int32_t, const VidprobeRect*, const VidprobeRect*,
       const VidprobeRect*, size_t) {},
    /*scanOut=*/[](const VidprobeRect*, uint32_t*) { return 0; },
    /*readPalette=*/[](uint32_t*, int32_t) { return int32_t{0}; },
    /*setPaletteUse=*/[](int32_t) { return int32_t{0}; },
    /*realizePalette=*/[](int32_t, const uint32_t*, int32_t) { return int32_t{0}; },
    /*timeModelled=*/[] { return 0; },
    /*modelledMicroseconds=*/[] { return uint64_t{0}; },
    /*advanceModelledTime=*/[](uint64_t) {},
    /*directDrawCreate=*/
    [](void*, void** object, void*) {
      // The out pointer is cleared so the caller holds no stale object alongside the failure code.
      if (object != nullptr) *object = nullptr;
      return ddraw::DDERR_NODIRECTDRAWHW;
    },
    /*chargeMemoryWrite=*/[](uint64_t) {},
    /*escape=*/[](int32_t, size_t, const void*, size_t, void*) { return int32_t{1}; },
    /*memoryInfo=*/[](const void*, size_t, uint64_t*, int*) { return 0; },
};

// Never null, since SetDisplayDevice puts the dummy back for nullptr; atomic, so InstalledDevice
// can read it without DisplayLock and still get a whole pointer.
std::atomic<const DisplayDevice*> installed{&kDummy};

}  // namespace

namespace display {

// Callers that need one device across several hooks hold DisplayLock themselves, as every hook
// call in these files does.
const DisplayDevice& InstalledDevice() {
  return *installed.load();
}

}  // namespace display

using display::DeviceHook;

// Swapped under DisplayLock, so a thread holding the lock sees the same device throughout; returns
// the table installed before, the dummy included.
const DisplayDevice* SetDisplayDevice(const DisplayDevice* device) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  return installed.exchange(device != nullptr ? device : &kDummy);
}

const DisplayDevice& DummyDisplayDevice() {
  return kDummy;
}

std::recursive_mutex& DisplayLock() {
  static auto* lock = new std::recursive_mutex;  // outlives whatever is released at exit
  return *lock;
}

int32_t CreateDirectDraw(void* driver, void** object, void* outer) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  // The hook's HRESULT is passed on unchanged; the dummy answers DDERR_NODIRECTDRAWHW with a null
  // object.
  return DeviceHook(&DisplayDevice::directDrawCreate)(driver, object, outer);
}

bool DisplayMemoryInfo(const void* address, size_t length, uint64_t* physicalAddress,
                       bool* contiguous) {
  // Null pointers are refused before the lock is taken; on false both outputs are left untouched.
  if (address == nullptr || physicalAddress == nullptr || contiguous == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  uint64_t physical = 0;
  int whole = 0;
  if (!DeviceHook(&DisplayDevice::memoryInfo)(address, length, &physical, &whole)) return false;
  *physicalAddress = physical;
  *contiguous = whole != 0;
  return true;
}

bool GetDisplayMode(DisplayMode* mode) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  VidprobeDisplayMode current{};
  // mode is written only when the device reports a display mode, which the dummy never does.
  if (!DeviceHook(&DisplayDevice::displayMode)(&current)) return false;
  *mode = {current.width, current.height, current.bitsPerPixel};
  return true;
}

std::string DisplayDriverError() {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    auto lastError = DeviceHook(&DisplayDevice::lastError);
    // Two calls: without a buffer the hook tells the text's length, then a string of that length
    // is filled.
    const size_t length = lastError(nullptr, 0);
    std::string text(length, '\0');
    // The capacity given is length + 1 for the terminator; keeping the smaller of the two answers
    // means a second answer of 4 after a first of 10 leaves 4 characters, and a larger one leaves
    // 10.
    if (length > 0) text.resize(std::min(length, lastError(text.data(), length + 1)));
    return text;
  } catch (...) {
    // Any exception, from the allocation or the lock, still yields a non-empty reason, so callers
    // see a failure.
    return "the display failed";
  }
}

void SetDesktopSize(int width, int height) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  DeviceHook (&DisplayDevice::setDesktopSize)(width, height);
}

}  // namespace platform
