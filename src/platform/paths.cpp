#include "platform/paths.h"

#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/file_lock.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace platform {
namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = getenv(name);
  return value ? std::string(value) : std::string();
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Removes "." components, repeated and trailing separators (lexically; ".." is kept, since a
// symbolic link may stand before it).
std::string TidyPath(const std::string& path) {
  std::string out;
  size_t i = 0;
  bool absolute = !path.empty() && path[0] == '/';
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + i, end - i);
    if (!part.empty() && part != ".") {
      if (!out.empty() || absolute) out += '/';
      out.append(part);
    }
    i = end + 1;
  }
  if (out.empty()) return absolute ? "/" : (path.empty() ? "" : ".");
  return out;
}

// The directory of the machine root and of the program, in which names ignore letter case.
bool IsInside(const std::string& path, const std::string& dir) {
  if (dir.empty() || path.size() < dir.size() || path.compare(0, dir.size(), dir) != 0)
    return false;
  return path.size() == dir.size() || path[dir.size()] == '/' || dir == "/";
}

// Walks the components after the base directory, replacing each by an existing entry of another
// letter case where the exact name does not exist.
std::string ResolveBelow(const std::string& base, const std::string& rest) {
  std::string current = base;
  size_t i = 0;
  bool missing = false;  // once a component is missing, the rest is kept as given
  while (i <= rest.size()) {
    size_t end = rest.find('/', i);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    std::string candidate = current == "/" ? "/" + part : current + "/" + part;
    if (!missing && part != "." && part != ".." && !PathExists(candidate)) {
      std::string found = FindEntryIgnoringCase(current, part);
      if (!found.empty()) {
        candidate = current == "/" ? "/" + found : current + "/" + found;
      } else {
        missing = true;
      }
    }
    current = candidate;
  }
  return current;
}

std::string ExpandHome(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  return EnvOrEmpty("HOME") + path.substr(1);
}

std::string OsHome() {
  std::string home = EnvOrEmpty("HOME");
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  return home.empty() ? "/" : home;
}

// XDG_<name>_DIR of the user's user-dirs.dirs: a line NAME="VALUE", VALUE an absolute path or
// one that starts with $HOME, backslash escaping the next character; the last such line counts,
// as when the shell reads the file. Empty when not there.
std::string UserDirFromConfig(std::string_view variable) {
  std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = OsHome() + "/.config";
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line, found;
  const std::string prefix = std::string(variable) + "=\"";
  while (std::getline(file, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string value;
    bool closed = false;
    for (size_t i = start + prefix.size(); i < line.size() && !closed; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      found = OsHome() + value.substr(5);
    } else if (value.starts_with('/')) {
      found = value;
    }
  }
  return found;
}

// The machine root and the program file in the file system's bytes.
std::string OsMachineRoot() {
  std::string root = EnvOrEmpty("VIDPROBE_ROOT");
  if (root.empty()) {
    std::string data = EnvOrEmpty("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
      std::string home = EnvOrEmpty("HOME");
      if (home.empty()) home = "/tmp";
      data = home + "/.local/share";
    }
    root = data + "/vidprobe/machine";
  }
  root = ExpandHome(root);
  if (root[0] != '/') {
    std::error_code ec;
    root = (std::filesystem::current_path(ec) / root).string();
  }
  return TidyPath(root);
}

std::string OsProgramFile() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

std::string OsProgramDirectory() {
  std::string file = OsProgramFile();
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

std::string FindEntryIgnoringCase(const std::string& osDir, std::string_view name) {
  DIR* d = opendir(osDir.empty() ? "." : osDir.c_str());
  if (d == nullptr) return std::string();
  std::string found;
  while (struct dirent* entry = readdir(d)) {
    if (name == entry->d_name) {
      found = entry->d_name;
      break;
    }
    if (found.empty() && EqualsIgnoreCase(entry->d_name, name)) found = entry->d_name;
  }
  closedir(d);
  return found;
}

std::string MachineRoot() {
  return Utf8ToAnsi(OsMachineRoot());
}
std::string WindowsDirectory() {
  return ResolvePath(MachineRoot() + "/WINDOWS");
}
std::string SystemDirectory() {
  return ResolvePath(MachineRoot() + "/WINDOWS/SYSTEM");
}
std::string RegistryFile() {
  return ResolvePath(MachineRoot() + "/WINDOWS/SYSTEM.DAT");
}
std::string ProgramFile() {
  return Utf8ToAnsi(OsProgramFile());
}
std::string ProgramDirectory() {
  return Utf8ToAnsi(OsProgramDirectory());
}
std::string DocumentsDirectory() {
  std::string configured = UserDirFromConfig("XDG_DOCUMENTS_DIR");
  if (!configured.empty() && IsDir(configured)) return Utf8ToAnsi(TidyPath(configured));
  const std::string home = OsHome();
  const std::string documents = home == "/" ? "/Documents" : home + "/Documents";
  return Utf8ToAnsi(IsDir(documents) ? documents : home);
}

std::string MachineTemplateDirectory() {
  return ProgramDirectory() + "/machine";
}

std::string ToNativeSeparators(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string ResolvePath(std::string_view name) {
  return Utf8ToAnsi(OsPath(name));
}

std::string OsPath(std::string_view name) {
  std::string path = AnsiToUtf8(ToNativeSeparators(name));
  if (path.empty()) return path;
  path = ExpandHome(path);
  std::string absolute = path;
  if (absolute[0] != '/') {
    std::error_code ec;
    absolute = (std::filesystem::current_path(ec) / absolute).string();
  }
  absolute = TidyPath(absolute);
  for (const std::string& base : {OsMachineRoot(), OsProgramDirectory()}) {
    if (IsInside(absolute, base)) {
      std::string resolved = ResolveBelow(base, absolute.substr(base.size()));
      // Relative names stay relative when nothing had to change.
      return resolved == absolute ? TidyPath(path) : resolved;
    }
  }
  return TidyPath(path);
}

namespace {

// The manifest: the names of the delivered files, one a line, under a first line that says every
// file it names was put in place whole. A manifest without that line comes from a version of
// this program that copied files in place and may list a file that was cut short.
constexpr char kManifestHeader[] = "#complete";

struct Manifest {
  std::vector<std::string> names;
  bool complete = false;  // every listed file was delivered whole
};

Manifest ReadManifest(const std::string& path) {
  Manifest manifest;
  std::ifstream in(path, std::ios::binary);
  bool first = true;
  for (std::string line; std::getline(in, line); first = false) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && line == kManifestHeader) manifest.complete = true;
    if (!line.empty() && line[0] != '#') manifest.names.push_back(line);
  }
  return manifest;
}

// True when the file at target looks like what an in-place copy that was cut short (killed, or
// on a full disk) leaves: the first bytes of the template's file, cut at a multiple of the page
// size (an empty file included). A user's own shorter version of a file is hardly ever that.
bool IsCutShortCopy(const std::string& target, const std::string& source) {
  constexpr off_t kPage = 4096;
  struct stat have, want;
  if (stat(target.c_str(), &have) != 0 || !S_ISREG(have.st_mode) ||
      stat(source.c_str(), &want) != 0 || have.st_size >= want.st_size || have.st_size % kPage != 0)
    return false;
  std::ifstream a(target, std::ios::binary), b(source, std::ios::binary);
  char x[8192], y[8192];
  for (off_t left = have.st_size; left > 0;) {
    std::streamsize n = static_cast<std::streamsize>(std::min<off_t>(left, sizeof(x)));
    if (!a.read(x, n) || !b.read(y, n) || std::memcmp(x, y, static_cast<size_t>(n)) != 0)
      return false;
    left -= n;
  }
  return true;
}

}  // namespace

ProvisionResult ProvisionMachineRoot(const std::string& ansiRoot,
                                     const std::string& ansiTemplateDir) {
  namespace fs = std::filesystem;
  const std::string root = AnsiToUtf8(ansiRoot);
  const std::string templateDir = AnsiToUtf8(ansiTemplateDir);
  ProvisionResult result;
  std::error_code ec;
  for (const char* dir : {"", "/WINDOWS", "/WINDOWS/SYSTEM"}) {
    std::string path = ResolveBelow(root, dir);
    if (IsDir(path)) continue;
    if (!fs::create_directories(path, ec) && !IsDir(path)) {
      result.message = Utf8ToAnsi("cannot create " + path + ": " + ec.message());
      return result;
    }
    result.created = true;
  }
  // Programs starting at once provision one after the other: the later ones find the files in
  // place and never read one that is still being copied.
  const std::string manifestPath = ResolveBelow(root, kProvisionManifest);
  FileLock lock;
  std::string lockProblem;
  if (!lock.Acquire(manifestPath, std::chrono::seconds(60))) {
    int error = errno;
    lockProblem = "cannot lock " + FileLock::LockPathFor(manifestPath) + ": " +
                  (error != 0 ? std::strerror(error) : "another program holds it");
    // A root that cannot be written can still be used when nothing is to be delivered: it is
    // only looked at.
    if (error != EROFS && error != EACCES && error != EPERM) {
      result.message = Utf8ToAnsi(lockProblem);
      return result;
    }
  }
  const bool lookOnly = !lockProblem.empty();
  auto cannotDeliver = [&]() {
    result.message = Utf8ToAnsi(lockProblem);
    return result;
  };
  // Every file of the template that was never put into the root (matched without regard to
  // letter case). The root's manifest lists what the template has delivered: a file the user
  // removed stays removed (taking DDRAW.DLL away is how a machine without DirectDraw is made),
  // while a file a newer template brings is still copied. Each file is copied under a temporary
  // name and renamed into place, and recorded only afterwards, so a start that is killed or runs
  // out of disk space leaves each file whole or absent, and the next start completes the work.
  const Manifest manifest = ReadManifest(manifestPath);
  std::vector<std::string> delivered = manifest.names;
  bool changed = !manifest.complete;
  auto wasDelivered = [&delivered](const std::string& relative) {
    for (const std::string& name : delivered)
      if (EqualsIgnoreCase(name, relative)) return true;
    return false;
  };
  // Written as complete only once every listed file has been looked at this way.
  auto writeManifest = [&](bool walked) {
    if (!changed || lookOnly) return true;
    std::string text = walked || manifest.complete ? std::string(kManifestHeader) + "\n" : "";
    for (const std::string& name : delivered) text += name + "\n";
    RemoveStaleTemporaries(manifestPath);
    return ReplaceFileContents(manifestPath, text, nullptr);
  };
  if (IsDir(templateDir)) {
    for (auto it = fs::recursive_directory_iterator(templateDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::string relative = fs::relative(it->path(), templateDir, ec).generic_string();
      if (ec) break;
      std::string target = ResolveBelow(root, relative);
      if (it->is_directory(ec)) {
        if (!IsDir(target)) {
          if (lookOnly) return cannotDeliver();
          fs::create_directories(target, ec);
          result.created = true;
        }
        continue;
      }
      const std::string source = it->path().string();
      const bool listed = wasDelivered(relative);
      // A file cut short by an older version of this program (which copied in place) is
      // delivered again; anything else the root holds is the user's and is kept.
      const bool trusted = listed && manifest.complete;
      if (PathExists(target) && (trusted || !IsCutShortCopy(target, source))) {
        if (!listed) {
          delivered.push_back(relative);
          changed = true;
        }
        continue;
      }
      if (listed && !PathExists(target)) continue;  // removed by the user
      if (lookOnly) return cannotDeliver();
      RemoveStaleTemporaries(target);
      std::string error;
      if (!CopyFileReplacing(source, target, &error)) {
        writeManifest(false);
        result.message = Utf8ToAnsi(error);
        return result;
      }
      if (!listed) {
        delivered.push_back(relative);
        changed = true;
      }
      result.created = true;
    }
    if (ec) {
      writeManifest(false);
      result.message =
          Utf8ToAnsi("cannot read the machine template " + templateDir + ": " + ec.message());
      return result;
    }
  }
  if (!writeManifest(true)) {
    result.message = Utf8ToAnsi("cannot write " + manifestPath + ": " + std::strerror(errno));
    return result;
  }
  result.ok = true;
  return result;
}

ProvisionResult ProvisionMachineRoot() {
  return ProvisionMachineRoot(MachineRoot(), MachineTemplateDirectory());
}

}  // namespace platform
