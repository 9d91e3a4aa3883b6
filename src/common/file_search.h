// Searching for files: in a directory tree, in the standard directories, and by name as the
// platform's file-open search finds it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace common {

// Called with the full path of each match; returns nonzero to go on, zero to stop.
using FindCallback = std::function<int(const std::string& path)>;

// Calls the callback for each entry of directory matching pattern (directories only when
// directories is set, otherwise files only) and, with recurse, for the matches of every
// sub-directory. Returns the number of calls. A stop inside a sub-directory ends only that
// sub-directory's search. A directory reached again through a symbolic link is not entered twice.
int FindFiles(std::string_view directory, std::string_view pattern, bool recurse, bool directories,
              const FindCallback& callback);

// Places for FindFilesInStandardDirs.
inline constexpr unsigned kPlaceCurrentDir = 1;
inline constexpr unsigned kPlaceProgramDir = 2;
inline constexpr unsigned kPlaceWindowsDir = 4;
inline constexpr unsigned kPlaceSystemDir = 8;

// FindFiles (files only) in the current directory, the Windows directory, the system directory
// and the program directory, in this order, where the place's bit is set; the sum of the counts.
int FindFilesInStandardDirs(std::string_view pattern, unsigned places, bool recurse,
                            const FindCallback& callback);

// 1 if the file exists, else 0. A name without a directory is also looked for in the program
// directory, the current directory, the system and Windows directories and the search path
// ($PATH). With entry given, it receives the found file's directory entry (name, attributes,
// times, size).
int FileExists(std::string_view name, platform::files::DirEntry* entry);

// The full path under which FileExists finds a name, or the empty text.
std::string FindExistingFile(std::string_view name);

}  // namespace common
