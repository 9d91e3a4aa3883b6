// Private profiles: INI files read and written with the platform's semantics.
//
// Section and key names match without regard to letter case; the first occurrence of a
// duplicate wins. An empty value counts as absent. Writing to a missing file creates it.
// Every write replaces the file atomically (temporary file, fsync, rename): a write that cannot
// be done returns false and leaves the old file exactly as it was. Comments, blank lines, unknown
// lines, the order of everything and the file's line endings are kept.
//
// File names go through ResolvePath(), so "\" works and names inside the machine root and the
// program directory are found without regard to letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// The value of key in section, at most bufferSize - 1 characters (a bufferSize of 0 gives the
// empty text). A missing file, section or key, or an empty value, gives the default (cut the
// same way).
std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view defaultValue, size_t bufferSize);

// The value read as a number: leading blanks skipped, optional sign, decimal digits up to the
// first non-digit; a value without leading digits is 0; a missing value gives the default.
int GetInt(std::string_view file, std::string_view section, std::string_view key, int defaultValue);

// The key names of a section in file order, as far as they fit a block of blockSize characters
// in which each name is followed by a zero and the list by one more zero. Names that do not fit
// whole are not seen.
std::vector<std::string> KeyNames(std::string_view file, std::string_view section,
                                  size_t blockSize);

// The section names in file order, with the same block rule.
std::vector<std::string> SectionNames(std::string_view file, size_t blockSize);

// Writes key = value in section. No key: deletes the whole section. No value: deletes the key.
// Returns true when the file now says what was asked.
bool WriteString(std::string_view file, std::string_view section,
                 std::optional<std::string_view> key, std::optional<std::string_view> value);

}  // namespace platform::profile
