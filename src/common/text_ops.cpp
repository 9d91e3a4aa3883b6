/*
 * In-place edits of std::string and the date layout of a loaded format string; each edit checks
 * its own bounds, so out-of-range positions and counts do nothing or stop at the text's end.
 */
#include "common/text_ops.h"

#include "platform/strings.h"

namespace common {

void DeleteChars(std::string& text, size_t position, int n) {
  // The position check keeps erase from throwing std::out_of_range; a count past the end is cut by
  // erase itself.
  if (n <= 0 || position >= text.size()) return;
  text.erase(position, static_cast<size_t>(n));
}

std::string& RemoveChar(std::string& text, char c) {
  // The search resumes at i, not i + 1, because the deletion moved the next character there: "aab"
  // with 'a' deletes at 0 twice and leaves "b".
  for (size_t i = text.find(c); i != std::string::npos; i = text.find(c, i))
    DeleteChars(text, i, 1);
  return text;
}

void ReplaceChar(std::string& text, int n, char c, char replacement) {
  for (size_t i = 0; i < text.size() && n > 0; ++i) {
    if (text[i] == c) {
      text[i] = replacement;
      --n;
    }
  }
}

void InsertText(std::string& text, std::string_view prefix) {
  text.insert(0, prefix);
}

void FormatDateForDisplay(uint16_t id, std::string& buffer, size_t bufferSize) {
  constexpr size_t kDateLength = 10;  // "YYYY-MM-DD"
  if (buffer.size() < kDateLength) return;
  std::string format = platform::resources::LoadString(id, bufferSize);
  if (format.empty()) return;
  const std::string date = buffer;
  auto put = [&format](char placeholder, std::string_view digits) {
    size_t at = format.find(placeholder);
    if (at == std::string::npos) return;
    // Digits that would run past the loaded text are dropped, never written beyond it.
    for (size_t k = 0; k < digits.size() && at + k < format.size(); ++k) format[at + k] = digits[k];
  };
  // Year, month and day go in that order, each over the first placeholder still present: with
  // "MM.DD.YYYY" the digits land at positions 6-9, 0-1 and 3-4.
  put('Y', std::string_view(date).substr(0, 4));
  put('M', std::string_view(date).substr(5, 2));
  put('D', std::string_view(date).substr(8, 2));
  buffer = format;
}

}  // namespace common
