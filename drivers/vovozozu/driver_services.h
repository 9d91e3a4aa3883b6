// What the parts of the decoder module share: the host table the program gave it, and the driver
// messages it reports to the program through the callback the program installed.
#pragma once

#include <cstdint>

#include "platform/abi/module_host.h"

namespace vovozozu {

// The host table, or nullptr before the program opened the module.
const VidprobeModuleHost* Host();

// Message levels (the program shows a message when its level reaches its error level, 2 unless
// configured): what the driver is doing, what it allocates and frees, what it had to put up
// with, and what made a command fail.
namespace level {
inline constexpr uint32_t kTrace = 0;
inline constexpr uint32_t kProgress = 1;
inline constexpr uint32_t kWarning = 2;
inline constexpr uint32_t kError = 3;
}  // namespace level

// Progress messages (sent while the program says it is testing the decoder).
namespace code {
inline constexpr uint32_t kReleasingMemory = 65;
inline constexpr uint32_t kAllocatingMemory = 66;
inline constexpr uint32_t kOpeningDriver = 69;
inline constexpr uint32_t kClosingDriver = 70;
}  // namespace code

// Reports a message to the program's callback on its user-interface thread, after every message
// reported before it. Any thread.
void ReportMessage(uint32_t code, uint32_t level);

}  // namespace vovozozu
