/*
 * Reads a number from one field of a configuration entry: the entry is split at a separator, the
 * chosen field loses its blanks, and the rest is parsed as a leading integer. An empty field gives
 * the caller's default. Writing stores the number as its decimal text.
 */
#include "common/profile_fields.h"

#include "common/text_ops.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace common {

// Fields are counted from 0, and adjacent separators give an empty field. For "10,20,,40" with
// ',', index 2 gives "", 3 gives "40", and 4 gives "" because there are too few separators.
std::string GetField(const char* source, char separator, int index) {
  if (source == nullptr || index < 0) return std::string();
  std::string_view text(source);
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t next = text.find(separator, start);
    if (next == std::string_view::npos) return std::string();
    start = next + 1;
  }
  size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

int32_t ReadProfileIntField(std::string_view section, std::string_view key, int index,
                            int32_t defaultValue, char separator, std::string_view file) {
  std::string entry = platform::profile::GetString(file, section, key, "", 256);
  std::string field = GetField(entry.c_str(), separator, index);
  // Removing blanks lets "1 024" read as 1024, and makes a field of only blanks count as empty so
  // the default is used.
  RemoveChar(field, ' ');
  if (field.empty()) return defaultValue;
  return platform::ParseLeadingInt(field);
}

bool WriteProfileInt(std::string_view section, std::string_view key, int32_t number,
                     std::string_view file) {
  return platform::profile::WriteString(file, section, key, std::to_string(number));
}

}  // namespace common
