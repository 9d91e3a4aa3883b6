// Modules: shared objects loaded by file name (dlopen), their exports, and the version
// information of module files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/abi/module_host.h"

namespace platform::module {

// The host table that modules get when they are loaded (platform/abi/module_host.h): the
// display's DirectDraw, atoms and clock, tasks for the user-interface thread, registry reads and
// windows of the test screen.
const VidprobeModuleHost& HostTable();

// Windows error numbers the loader reports as its last error.
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorBadFormat = 11;  // the file exists but is not a loadable module
inline constexpr uint32_t kErrorModNotFound = 126;
inline constexpr uint32_t kErrorProcNotFound = 127;

struct Module;
using ModuleHandle = Module*;

// Loads a module. A name with a directory is resolved with ResolvePath(); a bare name is looked
// for in the program directory, the current directory, the system directory and the Windows
// directory, in this order, without regard to letter case. Returns nullptr on failure with the
// error number in *lastError (when given).
ModuleHandle Load(std::string_view fileName, uint32_t* lastError);
// The file Load() would load for a name (found as described there), or "" when there is none.
std::string FindModuleFile(std::string_view fileName);
void* GetExport(ModuleHandle module, const char* name);
// The program's instance value, which the program hands to a module that wants to know who it
// serves (the decoder driver's InstallCallback): the address the program's image is loaded at,
// as the original platform's instance handle was. The same for the whole run, never 0.
uintptr_t ProgramInstance();
std::string ModulePath(ModuleHandle module);
void Free(ModuleHandle module);

// The fixed part of a file's version information (the published VS_FIXEDFILEINFO fields the
// program uses).
struct FixedFileInfo {
  uint32_t fileVersionMs = 0;  // major << 16 | minor
  uint32_t fileVersionLs = 0;  // build << 16 | revision
  uint32_t productVersionMs = 0;
  uint32_t productVersionLs = 0;
};

// Reads the version of a module file: from our ELF note ".note.vidprobe.version" (stamped by the
// CMake helper vidprobe_stamp_version) or from the version resource of a PE or NE file. A bare
// name is looked for as Load() looks for it. False when the file is missing, unreadable,
// malformed or has no version information.
bool ReadFileVersion(std::string_view fileName, FixedFileInfo* out);

}  // namespace platform::module
