/*
 * Loads a virtual device driver module from the system directory by its device name, binds its
 * open, control and close exports and keeps them in a Device that DeviceIoControl and CloseDevice
 * then use. A driver is opened by calling its open export with the host table, whose two callbacks
 * let it look up global atoms and ask the installed display device about memory. OpenDevice must
 * succeed before the other calls, and CloseDevice calls the driver's close before the module is
 * freed.
 */
#include "platform/devices.h"

#include <new>
#include <string>

#include "platform/abi/device_driver.h"
#include "platform/atoms.h"
#include "platform/display/device.h"
#include "platform/low_memory.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace platform {

// Both function pointers point into the module, so it stays loaded as long as the handle lives;
// control is never null here, close may be.
struct Device {
  module::ModuleHandle module = nullptr;
  VidprobeDeviceControlFn control = nullptr;
  VidprobeDeviceCloseFn close = nullptr;
};

namespace {

// Windows error numbers, handed back through OpenDevice's lastError.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr char kDevicePrefix[] = "\\\\.\\";

// A null name is no atom; the answer is 0 or 1 for the driver's side, and asking may start the
// display device, as GlobalFindAtom does.
int FindAtomForDriver(const char* name) {
  return name != nullptr && GlobalFindAtom(name) ? 1 : 0;
}

// Drivers speak of memory in 32-bit words: the word is the low-memory address itself, and an
// answer whose physical address needs more than 32 bits is no answer (a word never carries a
// cut address).
int QueryMemoryForDriver(uint32_t address, uint32_t length, uint32_t* reportedAddress,
                         int* contiguous) {
  if (address == 0 || reportedAddress == nullptr || contiguous == nullptr) return 0;
  // Ranges that run past the 32-bit space are refused: address 0xFFFFF000 with length 0x2000 ends
  // at 0x100001000, while a range ending exactly at 2^32 is accepted.
  if (uint64_t{address} + length > (uint64_t{1} << 32)) return 0;
  try {
    uint64_t physical = 0;
    bool whole = false;
    if (!DisplayMemoryInfo(FromLowAddressWord(address), length, &physical, &whole)) return 0;
    if (physical >> 32 != 0) return 0;
    *reportedAddress = static_cast<uint32_t>(physical);
    *contiguous = whole ? 1 : 0;
    return 1;
  } catch (...) {
    return 0;  // nothing crosses into the driver
  }
}

}  // namespace

// Built once on first use and never freed, so a driver may keep the pointer for the life of the
// process; the table's own size is its first entry.
const VidprobeDeviceHost& DeviceHost() {
  static const VidprobeDeviceHost host = {sizeof(VidprobeDeviceHost), FindAtomForDriver,
                                          QueryMemoryForDriver};
  return host;
}

DeviceHandle OpenDevice(std::string_view deviceName, uint32_t* lastError) {
  uint32_t error = kErrorFileNotFound;
  DeviceHandle device = nullptr;
  std::string_view prefix(kDevicePrefix);
  // Example: "\\.\VGA" passes and loads SystemDirectory()/VGA; the prefix alone, or a name holding
  // a further slash or backslash, fails with file-not-found, so no path outside the system
  // directory is reached.
  if (deviceName.size() > prefix.size() && deviceName.substr(0, prefix.size()) == prefix &&
      deviceName.find_first_of("\\/", prefix.size()) == std::string_view::npos) {
    // Only the system directory holds device drivers.
    std::string path = SystemDirectory() + "/" + std::string(deviceName.substr(prefix.size()));
    // When Load returns null, error keeps whatever Load left in it, file-not-found unless Load
    // changed it.
    module::ModuleHandle loaded = module::Load(path, &error);
    if (loaded != nullptr) {
      auto open =
          reinterpret_cast<VidprobeDeviceOpenFn>(module::GetExport(loaded, "VidprobeDeviceOpen"));
      auto control = reinterpret_cast<VidprobeDeviceControlFn>(
          module::GetExport(loaded, "VidprobeDeviceControl"));
      auto close =
          reinterpret_cast<VidprobeDeviceCloseFn>(module::GetExport(loaded, "VidprobeDeviceClose"));
      // open and control are required and their absence gives invalid-function; close is optional.
      if (open == nullptr || control == nullptr) {
        error = kErrorInvalidFunction;
      } else if ((error = open(&DeviceHost())) == 0) {
        device = new (std::nothrow) Device{loaded, control, close};
        if (device == nullptr && close != nullptr) close();  // the open it answered is undone
      }
      // Every failure after loading frees the module; an open that succeeded but whose handle
      // could not be allocated reports invalid-handle rather than 0.
      if (device == nullptr) {
        module::Free(loaded);
        if (error == 0) error = kErrorInvalidHandle;
      }
    }
  }
  // lastError is written only on failure.
  if (device == nullptr && lastError != nullptr) *lastError = error;
  return device;
}

bool DeviceIoControl(DeviceHandle device, uint32_t code, const void* in, size_t inSize, void* out,
                     size_t outSize, size_t* returned) {
  size_t written = 0;
  // control's 0 means success; the written count is reported only then, and *returned is 0
  // otherwise.
  bool ok = device != nullptr && device->control(code, in, inSize, out, outSize, &written) == 0;
  if (returned != nullptr) *returned = ok ? written : 0;
  return ok;
}

void CloseDevice(DeviceHandle device) {
  if (device == nullptr) return;
  // close runs before Free because it is code inside the module.
  if (device->close != nullptr) device->close();
  module::Free(device->module);
  delete device;
}

}  // namespace platform
