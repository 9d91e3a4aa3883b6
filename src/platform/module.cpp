// Modules are shared objects opened with dlopen(). The search for a bare name follows the order
// the program was written for (program directory, current directory, system directory, Windows
// directory) and ignores letter case, so "DDraw.DLL" finds <root>/WINDOWS/SYSTEM/DDRAW.DLL.
//
// Last errors: a file that is not there is ERROR_MOD_NOT_FOUND (126), as the original loader
// reported it for both bare names and full paths; a file that is there but cannot be loaded (not
// a shared object, wrong architecture, a library it needs is missing, its initialisation failed)
// is ERROR_BAD_FORMAT (11).
#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "platform/encoding.h"
#include "platform/paths.h"

namespace platform::module {

struct Module {
  void* handle = nullptr;
  std::string path;
};

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(OsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasDirectory(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
}

std::string CurrentDirectory();

// Resolved names are absolute already unless they were given relative to the current directory.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return (std::filesystem::path(CurrentDirectory()) / path).lexically_normal().string();
}

// A regular file called name in dir, matched without regard to letter case (an exact match
// wins). ResolvePath() already does this inside the machine root and the program directory;
// the current directory may lie anywhere, so it is scanned here.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
  if (dir.empty()) return std::string();
  std::string exact = ResolvePath(dir + "/" + name);
  if (IsRegularFile(exact)) return exact;
  std::string entry = FindEntryIgnoringCase(OsPath(dir), AnsiToUtf8(name));
  if (entry.empty()) return std::string();
  std::string candidate = dir + "/" + Utf8ToAnsi(entry);
  return IsRegularFile(candidate) ? candidate : std::string();
}

std::string CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string() : Utf8ToAnsi(current.string());
}

std::string FindModuleFileImpl(std::string_view fileName) {
  if (fileName.empty()) return std::string();
  if (HasDirectory(fileName)) {
    std::string resolved = ResolvePath(fileName);
    return IsRegularFile(resolved) ? Absolute(resolved) : std::string();
  }
  std::string name(fileName);
  for (const std::string& dir :
       {ProgramDirectory(), CurrentDirectory(), SystemDirectory(), WindowsDirectory()}) {
    std::string found = FindInDirectory(dir, name);
    if (!found.empty()) return Absolute(found);
  }
  return std::string();
}

}  // namespace

std::string FindModuleFile(std::string_view fileName) {
  try {
    return FindModuleFileImpl(fileName);
  } catch (...) {
    return std::string();
  }
}

ModuleHandle Load(std::string_view fileName, uint32_t* lastError) {
  uint32_t error = kErrorModNotFound;
  ModuleHandle result = nullptr;
  try {
    std::string path = FindModuleFileImpl(fileName);
    if (!path.empty()) {
      // The path always holds a "/", so dlopen() takes it as it is and searches nothing.
      void* handle = dlopen(OsPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        error = kErrorBadFormat;
      } else {
        result = new (std::nothrow) Module{handle, std::move(path)};
        if (result == nullptr) {
          dlclose(handle);
          error = kErrorBadFormat;
        }
      }
    }
  } catch (...) {
    result = nullptr;
  }
  if (result == nullptr && lastError != nullptr) *lastError = error;
  return result;
}

void* GetExport(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module->handle, name);
}

std::string ModulePath(ModuleHandle module) {
  if (module == nullptr) return std::string();
  try {
    return module->path;
  } catch (...) {
    return std::string();
  }
}

void Free(ModuleHandle module) {
  if (module == nullptr) return;
  dlclose(module->handle);
  delete module;
}

}  // namespace platform::module
