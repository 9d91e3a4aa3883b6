// Small text helpers shared by the platform layer and the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The decimal number at the start of a text: leading blanks and tabs skipped, an optional sign,
// then digits up to the first non-digit. A text without leading digits gives 0. Numbers beyond
// the 32-bit range are clamped to it.
int32_t ParseLeadingInt(std::string_view text);

// The text cut to at most bufferSize - 1 characters, as it fits a buffer of bufferSize bytes
// with its terminating zero (a bufferSize of 0 holds nothing).
std::string FitToBuffer(std::string_view text, size_t bufferSize);

}  // namespace platform
