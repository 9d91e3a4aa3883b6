// Virtual device drivers, opened by their device name "\\.\NAME" (the module NAME in the system
// directory, letter case ignored) and driven by requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/abi/device_driver.h"

namespace platform {

struct Device;
using DeviceHandle = Device*;

// Opens the device; nullptr when the name is not a device name, the module is missing or cannot
// be loaded, or the driver refuses (its hardware is absent). *lastError (when given) receives
// the Windows error number.
DeviceHandle OpenDevice(std::string_view deviceName, uint32_t* lastError);
// Sends a request; true on success with *returned bytes in out.
bool DeviceIoControl(DeviceHandle device, uint32_t code, const void* in, size_t inSize, void* out,
                     size_t outSize, size_t* returned);
void CloseDevice(DeviceHandle device);

// The host table drivers get when they are opened (platform/abi/device_driver.h); it lives as long
// as the process. Its queryMemory asks the display device (platform/display/device.h).
const VidprobeDeviceHost& DeviceHost();

}  // namespace platform
