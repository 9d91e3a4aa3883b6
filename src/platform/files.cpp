/*
 * Searches directories by wildcard, describes directory entries and wraps file descriptors for
 * reading or replacing a file. FindEntries matches each on-disk name, converted to single-byte
 * text, against the pattern's last component, then lstats the raw name and fills a DirEntry. A
 * File in Replace mode writes to a temporary file, and a non-empty temporary_ marks that
 * replacement as pending. Close fsyncs the temporary file and commits it over target_ unless a
 * write failed. Discard, which the destructor, Open and move assignment call first, removes it
 * instead.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/paths.h"

namespace platform::files {
namespace {

// Every "*" records a restart point, and on a mismatch the last "*" absorbs one more character.
// For "a*c" against "abc", "c" fails on "b", then the star takes "b" and "c" matches.
bool MatchFrom(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one backtracking point for the last "*".
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                         std::tolower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The symlink flag comes from the link itself. Every other field describes the target, or the link
// when its target cannot be stat'ed.
void FillEntry(const std::string& path, std::string name, const struct stat& linkStat,
               DirEntry* out) {
  struct stat st = linkStat;
  out->symlink = S_ISLNK(linkStat.st_mode);
  if (out->symlink) {
    struct stat target;
    if (stat(path.c_str(), &target) == 0) st = target;
  }
  out->name = std::move(name);
  out->directory = S_ISDIR(st.st_mode);
  // Read-only means that no write bit is set for owner, group or others; access rights are not
  // checked.
  out->readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  out->size = out->directory ? 0 : static_cast<uint64_t>(st.st_size);
  out->lastWriteTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (MatchFrom(pattern, name)) return true;
  // Retried without the ".*" only when the name has no dot. For example, "*.*" matches "README"
  // through "*".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::vector<DirEntry> FindEntries(std::string_view pattern) {
  std::vector<DirEntry> entries;
  std::string native = ToNativeSeparators(pattern);
  size_t slash = native.rfind('/');
  std::string_view dirPart = slash == std::string::npos ? std::string_view(".")
                             : slash == 0               ? std::string_view("/")
                                                        : std::string_view(native).substr(0, slash);
  // A pattern without a slash searches "." with the whole pattern as its mask.
  std::string mask = slash == std::string::npos ? native : native.substr(slash + 1);
  std::string dir = OsPath(dirPart);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (struct dirent* entry = readdir(d)) {
    // The mask is matched against the converted name, while the path given to lstat keeps the raw
    // d_name bytes.
    std::string name = Utf8ToAnsi(entry->d_name);
    if (!MatchesWildcard(mask, name)) continue;
    std::string full = dir;
    if (full != "/") full += '/';
    full += entry->d_name;
    struct stat st;
    // An entry removed between readdir and lstat is skipped.
    if (lstat(full.c_str(), &st) != 0) continue;
    DirEntry out;
    FillEntry(full, std::move(name), st, &out);
    entries.push_back(std::move(out));
  }
  closedir(d);
  return entries;
}

bool GetEntry(std::string_view path, DirEntry* out) {
  std::string resolved = OsPath(path);
  struct stat st;
  if (resolved.empty() || lstat(resolved.c_str(), &st) != 0) return false;
  size_t slash = resolved.rfind('/');
  FillEntry(resolved,
            Utf8ToAnsi(slash == std::string::npos ? resolved : resolved.substr(slash + 1)), st,
            out);
  return true;
}

bool Exists(std::string_view path) {
  std::string resolved = OsPath(path);
  struct stat st;
  return !resolved.empty() && stat(resolved.c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
  std::string resolved = OsPath(path);
  struct stat st;
  return !resolved.empty() && stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadableFile(std::string_view path) {
  std::string resolved = OsPath(path);
  struct stat st;
  // Only a regular file is opened: opening a device could already do something.
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // O_NONBLOCK keeps the open from waiting when a pipe replaces the file after the stat.
  int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The check is repeated on the opened descriptor because the file at the path can change between
  // stat and open.
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

File::~File() {
  // Discard comes first so that an unfinished replacement is removed and not put in place by
  // Close.
  if (!temporary_.empty()) Discard();
  Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      failed_(other.failed_),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)) {
  // The source is emptied so that its destructor neither discards nor commits the moved
  // replacement.
  other.temporary_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (!temporary_.empty()) Discard();
    Close();
    fd_ = std::exchange(other.fd_, -1);
    failed_ = other.failed_;
    temporary_ = std::move(other.temporary_);
    target_ = std::move(other.target_);
    other.temporary_.clear();
  }
  return *this;
}

bool File::Open(std::string_view path, Mode mode) {
  if (!temporary_.empty()) Discard();
  Close();
  failed_ = false;
  std::string resolved = OsPath(path);
  if (resolved.empty()) return false;
  if (mode == Mode::Replace) {
    std::string target;
    if (!ReplacementTarget(resolved, &target)) return false;
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    // An existing target that is a directory, device or other non-regular file is refused.
    if (exists && !S_ISREG(st.st_mode)) return false;
    fd_ = CreateTemporaryBeside(target, &temporary_);
    if (fd_ < 0) {
      temporary_.clear();
      return false;
    }
    // The permission bits, including setuid, setgid and sticky, are copied so that the replacement
    // keeps them.
    if (exists) fchmod(fd_, st.st_mode & 07777);
    target_ = std::move(target);
    return true;
  }
  fd_ = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  // open() can succeed on a directory with O_RDONLY, so a directory is closed here and Open
  // reports failure.
  if (fd_ >= 0 && (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) Close();
  return fd_ >= 0;
}

long File::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

bool File::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  if (!WriteAllBytes(fd_, std::string_view(static_cast<const char*>(data), size))) {
    failed_ = true;
    return false;
  }
  return true;
}

bool File::Close() {
  if (fd_ < 0) return true;
  if (temporary_.empty()) {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }
  // The fsync puts the data on disk before the commit. A failed write, fsync or close deletes the
  // temporary file and leaves the old file in place.
  bool ok = !failed_ && fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  // temporary_ is emptied before the commit, so a later Discard never removes the committed file.
  std::string temporary = std::exchange(temporary_, std::string());
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  return CommitTemporary(temporary, target_);
}

void File::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool ReadWholeFile(std::string_view path, std::string* out) {
  File file;
  if (!file.Open(path, File::Mode::Read)) return false;
  // The output is cleared only once the file is open. After a read error it holds the bytes read
  // so far.
  out->clear();
  char buffer[65536];
  for (;;) {
    long n = file.Read(buffer, sizeof(buffer));
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buffer, static_cast<size_t>(n));
  }
}

bool DeleteFile(std::string_view path) {
  return unlink(OsPath(path).c_str()) == 0;
}

}  // namespace platform::files
