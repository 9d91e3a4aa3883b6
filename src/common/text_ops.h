// In-place text operations of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Deletes n characters at position; when fewer remain, the text ends at position. n <= 0 does
// nothing.
void DeleteChars(std::string& text, size_t position, int n);
// Deletes every occurrence of c; returns the text.
std::string& RemoveChar(std::string& text, char c);
// Replaces the first n occurrences of c by replacement, scanning from the start.
void ReplaceChar(std::string& text, int n, char c, char replacement);
// Puts prefix in front of the text.
void InsertText(std::string& text, std::string_view prefix);

// Writes a date held as "YYYY-MM-DD..." (the separators are not looked at) in the format of
// string id (such as "MM.DD.YYYY"): the year over the first "Y", the month over the first "M",
// the day over the first "D". The result holds at most bufferSize - 1 characters. When the
// format cannot be loaded, or the buffer does not hold a whole date, the buffer is left as it was.
void FormatDateForDisplay(uint16_t id, std::string& buffer, size_t bufferSize);

}  // namespace common
