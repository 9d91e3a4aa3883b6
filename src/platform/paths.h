// The machine root and the program directory, and how names handed to the file layer become
// real paths.
//
// The machine root is a small Windows-shaped machine:
//   <root>/WINDOWS/             the Windows directory (SYSTEM.INI, copied configuration files)
//   <root>/WINDOWS/SYSTEM/      the system directory (driver modules, adapter profiles)
//   <root>/WINDOWS/SYSTEM.DAT   the registry
// VIDPROBE_ROOT selects it; otherwise $XDG_DATA_HOME/vidprobe/machine (XDG_DATA_HOME defaulting
// to ~/.local/share).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The machine root selected by the environment (the directory need not exist yet).
std::string MachineRoot();
std::string WindowsDirectory();  // <root>/WINDOWS
std::string SystemDirectory();   // <root>/WINDOWS/SYSTEM
std::string RegistryFile();      // <root>/WINDOWS/SYSTEM.DAT

// The running program's full path and its directory (symbolic links resolved).
std::string ProgramFile();
std::string ProgramDirectory();

// The user's documents folder, as `xdg-user-dir DOCUMENTS` names it: XDG_DOCUMENTS_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset) when that is a folder; otherwise
// ~/Documents when it exists; otherwise the home folder. Never empty.
std::string DocumentsDirectory();

// The installed template a new machine root is provisioned from: <program directory>/machine.
std::string MachineTemplateDirectory();

struct ProvisionResult {
  bool ok = false;
  bool created = false;  // something was missing and has been put in place
  std::string message;   // what went wrong when !ok
};

// The file in the machine root that lists the template's files already delivered into it.
inline constexpr char kProvisionManifest[] = "PROVISIONED.LST";

// Makes sure the machine root exists with its Windows and system directories, SYSTEM.INI and
// the registry. Every template file not delivered before is copied unless the root has it; what
// exists is never touched, and a delivered file the user removed is not brought back.
ProvisionResult ProvisionMachineRoot(const std::string& root, const std::string& templateDir);
ProvisionResult ProvisionMachineRoot();  // the selected root from the installed template

// "\" becomes "/"; nothing else changes.
std::string ToNativeSeparators(std::string_view name);

// The program's texts, names and paths included, are single-byte Windows-1252 text (see
// encoding.h); the file system's names are UTF-8. Every name that comes from the system (the
// environment, the program's own path, directory entries) is converted before the program sees
// it, and OsPath() gives the bytes to hand back to the system.

// The real path of a name handed to the file layer: separators made native, and, inside the
// machine root and the program directory, every existing component matched without regard to
// letter case (an exact match wins). Components that do not exist are kept as given, so the
// result also serves for creating a file.
std::string ResolvePath(std::string_view name);

// ResolvePath() in the file system's own bytes: the name for open(), stat() and the like.
std::string OsPath(std::string_view name);

// Finds an entry called name (the file system's bytes) in the directory osDir without regard to
// letter case; an exact match wins. Returns the entry's own spelling, or the empty text.
std::string FindEntryIgnoringCase(const std::string& osDir, std::string_view name);

// True when a and b are equal without regard to ASCII letter case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform
