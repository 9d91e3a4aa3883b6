// Settling the configuration file at start-up: the path stored in the settings key, or the one
// beside the program; when that file cannot be written, a copy in the Windows directory.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Sets ConfigFilePath() from "INIFILE" or, when that is empty, from the program file's path with
// its extension replaced by "INI".
void FindConfigFile();
// Keeps ConfigFilePath() when the file can be written; otherwise copies it into the Windows
// directory, uses the copy and stores its path in "INIFILE".
void EnsureWritableConfigFile();

// 1 if the INI file at path can be written (the probe entry is written and its section deleted
// again), else 0.
int IsProfileWritable(std::string_view path);

// Copies source to destination in blocks; 1 on success, else 0 (an unreadable source leaves the
// destination untouched).
int CopyFileBlocks(std::string_view destination, std::string_view source);

}  // namespace app
