// Reading numbers and fields out of configuration file entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Field number index (from 0) of source cut at separator; a missing field, or no source, gives
// the empty text.
std::string GetField(const char* source, char separator, int index);

// The entry's text (at most 255 characters), field index of it with its blanks removed, read as
// a number; an empty field (or a missing entry) gives the default.
int32_t ReadProfileIntField(std::string_view section, std::string_view key, int index,
                            int32_t defaultValue, char separator, std::string_view file);

// Writes the number formatted with "%d". True on success.
bool WriteProfileInt(std::string_view section, std::string_view key, int32_t number,
                     std::string_view file);

}  // namespace common
