// Formatting a string-table message with arguments, as the window system's own formatter does
// for the program's messages: %c %d %i %u %x %X %s with the flags "-", "#" and "0", a width, a
// precision for texts, and the size prefixes "l" and "h" (numbers are 32-bit either way; "%ls"
// takes the program's text like "%s"); and %f for a double, with its width and precision (6
// without one), as the C library writes it. The result is cut to the buffer; a placeholder without
// an argument, or with an argument of the other kind, prints nothing instead of reading
// garbage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace report {

using FormatArg = std::variant<int64_t, std::string, double>;

// At most bufferSize - 1 characters.
std::string FormatMessageText(std::string_view format, const std::vector<FormatArg>& args,
                              size_t bufferSize);

}  // namespace report
