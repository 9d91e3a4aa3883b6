// Modules are shared objects opened with dlopen(). The search for a bare name follows the order
// the program was written for (program directory, current directory, system directory, Windows
// directory) and ignores letter case, so "DDraw.DLL" finds <root>/WINDOWS/SYSTEM/DDRAW.DLL.
//
// Last errors: a file that is not there is ERROR_MOD_NOT_FOUND (126), as the original loader
// reported it for both bare names and full paths; a file that is there but cannot be loaded (not
// a shared object, wrong architecture, cut short, a library it needs is missing, its
// initialisation failed) is ERROR_BAD_FORMAT (11).
//
// dlopen() maps a module's segments straight from the file, and a page of a mapping that lies
// wholly beyond the end of the file raises SIGBUS when touched. So before a file is handed to
// dlopen() it is opened and checked through that descriptor: an ELF shared object of this
// process's class, byte order and machine whose program headers, loadable segments and dynamic
// section all lie inside the file. Then the very file that was checked is loaded, through its
// descriptor's name "/proc/self/fd/N"; the loader still recognises a module it holds already by
// device and inode, so a module loaded twice is one copy. The descriptor is closed after dlopen().
//
// What keeps a loaded module's file from changing under its mapping: the program's own writers of
// module files (machine provisioning) write a new file and rename it over the old one, which
// leaves the mapped inode as it was; a replaced module is loaded anew from the new file on the
// next Load(). What does not: another tool truncating or rewriting the file in place while it is
// loaded. Linux offers no cheap way to forbid that (MAP_DENYWRITE is ignored and mandatory locks
// are gone), and copying every module into memory is not worth it, so such a module may still
// fault when it runs.
//
// A module that exports VidprobeModuleOpen gets the process's host table right after every Load()
// (platform/abi/module_host.h): that is how DDRAW.DLL reaches the machine's display device. Such a
// module is unmapped by its last Free() only after the tasks waiting for the user-interface thread
// have run, as the tasks a module posted run the module's code.
#include "platform/module.h"

#include "platform/tasks.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "platform/abi/module_host.h"
#include "platform/display/device.h"
#include "platform/encoding.h"
#include "platform/paths.h"

namespace platform::module {

struct Module {
  void* handle = nullptr;
  std::string path;
  bool hosted = false;  // it took the host table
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

// ---- Checking a module file before it is mapped ---------------------------------------------

// The ELF header of the program (or library) this code is part of, placed by the linker: the
// class, byte order and machine every module of this process must share.
extern "C" const ElfW(Ehdr) __ehdr_start;

using ElfHeader = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using DynamicEntry = ElfW(Dyn);

// No real module has nearly as many; the bound keeps a damaged count from costing anything.
constexpr uint16_t kMaxProgramHeaders = 512;
constexpr uint64_t kMaxDynamicEntries = 4096;

// Reads exactly size bytes at offset.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// [offset, offset + size) lies inside [0, limit); written so that no sum can wrap round.
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

bool MatchesThisProcess(const ElfHeader& header) {
  const ElfHeader& own = __ehdr_start;
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
         header.e_ident[EI_DATA] == own.e_ident[EI_DATA] &&
         header.e_ident[EI_VERSION] == EV_CURRENT && header.e_version == EV_CURRENT &&
         header.e_type == ET_DYN && header.e_machine == own.e_machine;
}

// The loader reads the dynamic section from the mapped image up to its DT_NULL entry: it must lie
// in the part of a loadable segment that the file fills, and end with DT_NULL within its size.
bool DynamicSectionFits(int fd, const ProgramHeader& dynamic,
                        const std::vector<ProgramHeader>& segments) {
  const bool mapped = std::any_of(segments.begin(), segments.end(), [&](const ProgramHeader& load) {
    return load.p_type == PT_LOAD && dynamic.p_vaddr >= load.p_vaddr &&
           Inside(dynamic.p_vaddr - load.p_vaddr, dynamic.p_memsz, load.p_filesz);
  });
  const uint64_t count = dynamic.p_filesz / sizeof(DynamicEntry);
  if (!mapped || count == 0 || count > kMaxDynamicEntries || dynamic.p_memsz < dynamic.p_filesz)
    return false;
  std::vector<DynamicEntry> entries(count);
  if (!ReadAt(fd, dynamic.p_offset, entries.data(), count * sizeof(DynamicEntry))) return false;
  return std::any_of(entries.begin(), entries.end(),
                     [](const DynamicEntry& entry) { return entry.d_tag == DT_NULL; });
}

// True when dlopen() can map the file of fileSize bytes open at fd without touching a page the
// file does not fill. The loader maps each loadable segment's pages from its offset on and clears
// the rest of the last one, so each segment's bytes [p_offset, p_offset + p_filesz) must be in the
// file; the other segments (notes, the header table) are read from the file or from the image, and
// are held to the same rule.
bool IsLoadableFile(int fd, uint64_t fileSize) {
  ElfHeader header;
  if (fileSize < sizeof(header) || !ReadAt(fd, 0, &header, sizeof(header)) ||
      !MatchesThisProcess(header) || header.e_phentsize != sizeof(ProgramHeader) ||
      header.e_phnum == 0 || header.e_phnum > kMaxProgramHeaders)
    return false;
  const uint64_t tableSize = uint64_t{header.e_phnum} * sizeof(ProgramHeader);
  if (!Inside(header.e_phoff, tableSize, fileSize)) return false;
  std::vector<ProgramHeader> segments(header.e_phnum);
  if (!ReadAt(fd, header.e_phoff, segments.data(), tableSize)) return false;
  const ProgramHeader* dynamic = nullptr;
  bool loadable = false;
  for (const ProgramHeader& segment : segments) {
    if (!Inside(segment.p_offset, segment.p_filesz, fileSize)) return false;
    if (segment.p_type == PT_LOAD) {
      if (segment.p_filesz > segment.p_memsz) return false;
      loadable = true;
    } else if (segment.p_type == PT_DYNAMIC) {
      if (dynamic != nullptr) return false;
      dynamic = &segment;
    }
  }
  return loadable && dynamic != nullptr && DynamicSectionFits(fd, *dynamic, segments);
}

// ---- Loading the checked file ----------------------------------------------------------------

// The loader also remembers every name an object was opened under and answers a later dlopen() of
// that name with the object, without looking at the file. Once descriptor N is closed and its
// number reused, "/proc/self/fd/N" names another file; so each load moves the file to a number
// whose name no loaded object answers to. A candidate number is held by /dev/null (no module)
// while the loader is asked about its name with RTLD_NOLOAD; numbers that are taken are kept
// open until a free one is found, so the same number does not come back.
constexpr int kMaxNameAttempts = 64;

// "/proc/self/fd/N", built without allocating so that nothing can throw while descriptors are
// held.
struct DescriptorName {
  explicit DescriptorName(int fd) { std::snprintf(text, sizeof(text), "/proc/self/fd/%d", fd); }
  char text[32];
};

// A new descriptor of the file open at fd whose name no loaded object answers to, or -1.
int DuplicateUnderUnknownName(int fd) {
  int taken[kMaxNameAttempts];
  int takenCount = 0;
  int duplicate = -1;
  while (duplicate < 0 && takenCount < kMaxNameAttempts) {
    const int candidate = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (candidate < 0) break;
    if (void* known = dlopen(DescriptorName(candidate).text, RTLD_LAZY | RTLD_NOLOAD)) {
      dlclose(known);  // RTLD_NOLOAD counted a reference
      taken[takenCount++] = candidate;
    } else if (dup3(fd, candidate, O_CLOEXEC) == candidate) {
      duplicate = candidate;
    } else {
      close(candidate);
      break;
    }
  }
  for (int i = 0; i < takenCount; ++i) close(taken[i]);
  return duplicate;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

ModuleHandle LoadFile(std::string path, uint32_t* error) {
  // Not blocking: should a pipe have taken the file's place, opening it must not wait for a writer.
  Descriptor file(open(OsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    *error = errno == ENOENT || errno == ENOTDIR ? kErrorModNotFound : kErrorBadFormat;
    return nullptr;
  }
  *error = kErrorBadFormat;
  struct stat st;
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !IsLoadableFile(file.get(), static_cast<uint64_t>(st.st_size)))
    return nullptr;
  // Both descriptors are closed on the way out; the loaded module keeps its own mapping.
  Descriptor named(DuplicateUnderUnknownName(file.get()));
  if (named.get() < 0) return nullptr;
  void* handle = dlopen(DescriptorName(named.get()).text, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto* module = new (std::nothrow) Module{handle, std::move(path)};
  if (module == nullptr) {
    dlclose(handle);
    return nullptr;
  }
  if (auto open =
          reinterpret_cast<VidprobeModuleOpenFn>(dlsym(handle, VIDPROBE_MODULE_OPEN_ENTRY))) {
    module->hosted = true;
    open(&HostTable());
  }
  return module;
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
    if (!path.empty()) result = LoadFile(std::move(path), &error);
  } catch (...) {
    result = nullptr;
  }
  if (result == nullptr && lastError != nullptr) *lastError = error;
  return result;
}

uintptr_t ProgramInstance() {
  // This library is linked statically, so the header is the program's own.
  return reinterpret_cast<uintptr_t>(&__ehdr_start);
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
  void* handle = module->handle;
  const bool hosted = module->hosted;
  delete module;
  // Tasks the module posted may still wait for the user-interface thread: it is closed after them.
  if (!hosted || !tasks::HasQueued() || !tasks::Post([handle] { dlclose(handle); }))
    dlclose(handle);
}

}  // namespace platform::module
