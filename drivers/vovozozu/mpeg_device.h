// The mpegvideo MCI device: an MPEG file opened on the device, played on a thread of its own
// through the surface type the registry value "Surface" names, into the device's own window of
// the test screen or a window the program gives it. The commands it knows and their answers are
// described in docs/mpeg-device.md.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/abi/mci_driver.h"

namespace vovozozu {

// The device's own error numbers (the MCI numbers of a driver's own errors start at 512).
namespace error {
inline constexpr uint32_t kNotMpeg = VIDPROBE_MCI_DRIVER_ERROR_BASE;
inline constexpr uint32_t kNoVideo = VIDPROBE_MCI_DRIVER_ERROR_BASE + 1;
inline constexpr uint32_t kTooLarge = VIDPROBE_MCI_DRIVER_ERROR_BASE + 2;
inline constexpr uint32_t kNoSurface = VIDPROBE_MCI_DRIVER_ERROR_BASE + 3;
inline constexpr uint32_t kNoFile = VIDPROBE_MCI_DRIVER_ERROR_BASE + 4;
inline constexpr uint32_t kNoWindow = VIDPROBE_MCI_DRIVER_ERROR_BASE + 5;
}  // namespace error

// The text of one of the device's error numbers in "en" or "de" (Windows-1252), or nullptr.
const char* ErrorText(uint32_t number, const char* language);

class MpegDevice;

// The requests of the MCI interpreter for a device of type mpegvideo. Each returns 0 or an MCI
// error number.
uint32_t OpenDevice(const VidprobeMciRequest& request, MpegDevice** device);
uint32_t DeviceCommand(MpegDevice* device, const VidprobeMciRequest& request,
                       VidprobeMciReply* reply);
// Stops the playing at once, waits for the decoding thread and frees everything.
void CloseDevice(MpegDevice* device);

}  // namespace vovozozu
