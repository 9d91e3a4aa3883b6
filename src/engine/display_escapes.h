// The board maker's display driver's filters, read and set through its private escape
// (platform/abi/filter_escape.h) on a device context of the whole screen. Each operation gets
// its own device context and parameter block (in low memory, so that the request's 32-bit word
// holds its exact address) and gives both back before it returns. Without a screen, or with a
// display driver that does not answer the escape, every operation fails.
#pragma once

#include <cstdint>

namespace engine {

// The filters the driver has (filter_escape::kFilterX, kFilterY). *caps is set only when the
// driver answered.
bool QueryFilterCaps(uint32_t* caps);
// The filters the driver uses now. *mode is what the parameter block holds afterwards, even when
// the driver refused (0 unless the driver wrote it).
bool GetFilterMode(uint32_t* mode);
// Makes the driver use mode (0: no interpolation). The driver's filters are asked first; a mode
// with a filter the driver lacks fails without being sent (0 is always sent when the driver
// answered that question).
bool SetFilterMode(uint32_t mode);

}  // namespace engine
