// Path operations. Names may use "\" or "/" (the file layer reads "\" as "/"); a ":" also ends a
// directory part, as a drive prefix does. The separator the program writes is "/".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline constexpr char kPathSeparator = '/';

bool IsPathSeparator(char c);  // "\", "/" or ":"

// directory, a separator unless the directory is empty or already ends with one, then name.
std::string JoinPath(std::string_view directory, std::string_view name);

// The position of the file name in a path: after the last "\", "/" or ":" that stands before the
// first ";" (or the end); when only dots follow up to the ";" or the end, the position after
// them (an empty name).
size_t FileNamePart(std::string_view path);

// Cuts the path at its last separator, removing it and all that follows. A separator only at
// the first character, or none, leaves the empty text; an empty path stays empty.
void StripFileName(std::string& path);

// Replaces the extension of the last component ("*.INI", ".INI" and "INI" are the same), or
// appends it when there is none. 1 if the path was changed, 0 if not (no last component, or the
// names "." and "..").
int ReplaceExtension(std::string& path, std::string_view extension);

// Puts directory in front of a file name: a drive prefix ("C:") and then one leading separator
// are removed from the name first; an empty name becomes the directory.
void PrefixDirectory(std::string& name, std::string_view directory);

// 1 if the last component is "." or "..", else 0.
int IsDotEntry(std::string_view path);

}  // namespace common
