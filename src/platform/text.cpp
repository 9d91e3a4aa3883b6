/*
 * Parses a leading decimal with saturation, and cuts a text to a buffer's capacity.
 */
#include "platform/text.h"

#include <limits>

namespace platform {

int32_t ParseLeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // kLimit is 2147483648, the size of INT32_MIN, so "-2147483648" parses exactly and a positive
  // value that reaches it clamps to INT32_MAX.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    if (value > kLimit) value = kLimit;  // stays clamped however many digits follow
  }
  // -value is never below -2147483648, so the cast cannot overflow. A sign without digits gives 0.
  if (negative) return static_cast<int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

std::string FitToBuffer(std::string_view text, size_t bufferSize) {
  if (bufferSize == 0) return std::string();
  return std::string(text.substr(0, bufferSize - 1));
}

}  // namespace platform
