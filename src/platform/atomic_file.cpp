/*
 * Replaces files crash-safely on POSIX. A temporary is created beside the target with O_EXCL,
 * written fully, fsynced and closed, then renamed over the target, and the directory is fsynced.
 * ReplaceFileContents and CopyFileReplacing run these steps for one file. ReplaceFileSet finishes
 * every temporary before its first rename. Each path unlinks its temporaries on failure. The only
 * shared state is the process-wide counter in temporary names, which TemporaryOwner parses back to
 * a process id for RemoveStaleTemporaries.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace platform {
namespace {

constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kSuffixLength = sizeof(kTemporarySuffix) - 1;
// A temporary file this old is left over whoever wrote it (a writer takes milliseconds).
constexpr time_t kStaleTemporaryAge = 10 * 60;

// "a/b" gives "a", "b" gives "." and "/b" gives "/". A temporary in this directory stays on the
// target's file system, which rename needs.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);  // npos + 1 is 0
}

// Failures to open or sync the directory are ignored, since the data is already in place.
void SyncDirectoryOf(const std::string& path) {
  int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// The process id in the name of one of our temporary files for base, or 0 when the name is not
// one of them.
pid_t TemporaryOwner(std::string_view name, std::string_view base) {
  const std::string prefix = "." + std::string(base) + ".";
  // For base "cfg", ".cfg.123-4-567.tmp" leaves rest "123-4-567". The strict length test requires
  // at least one character between prefix and suffix.
  if (name.size() <= prefix.size() + kSuffixLength || !name.starts_with(prefix) ||
      !name.ends_with(kTemporarySuffix))
    return 0;
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - kSuffixLength);
  // <pid>-<counter>-<nanoseconds>: three runs of digits.
  size_t first = rest.find('-');
  size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
  // The pid run must be 1 to 9 digits so the sum below cannot overflow pid_t. The counter run must
  // not be empty, and digits must follow the second dash. A third dash fails the digit loop.
  if (first == 0 || first > 9 || second == std::string_view::npos || second == first + 1 ||
      second + 1 == rest.size())
    return 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i != first && i != second && (rest[i] < '0' || rest[i] > '9')) return 0;
  }
  pid_t pid = 0;
  for (char c : rest.substr(0, first)) pid = pid * 10 + (c - '0');
  return pid;
}

}  // namespace

bool ReplacementTarget(const std::string& start, std::string* target) {
  std::string path = start;
  // The walk is capped at 40 hops so a link loop returns false. A path that lstat cannot find ends
  // the walk, so a dangling link yields the file it names.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = std::move(path);
      return !target->empty();
    }
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    // A result that fills the whole buffer may be truncated, so it is refused.
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    // A relative link is resolved against the directory holding the link, not the working
    // directory.
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return false;
}

int CreateTemporaryBeside(const std::string& path, std::string* temporary) {
  static std::atomic<unsigned> counter{0};
  const std::string directory = DirectoryOf(path);
  const std::string base = BaseNameOf(path);
  // An existing name (EEXIST) is retried with the next counter value. Any other error returns -1
  // at once with errno set. After 100 collisions, -1 is returned with errno EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *temporary = directory + "/." + base + "." + std::to_string(getpid()) + "-" +
                 std::to_string(counter++) + "-" + std::to_string(now.tv_nsec) + kTemporarySuffix;
    int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Short writes loop on the rest and EINTR retries. A write of 0 bytes counts as failure so the
    // loop cannot spin.
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool CommitTemporary(const std::string& temporary, const std::string& path) {
  // Within one directory, rename swaps the target atomically, so readers see the old or the new
  // file.
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // Makes the rename itself durable; the new content is in place whether or not this works.
  SyncDirectoryOf(path);
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes,
                         const FileOwnership* old) {
  std::string temporary;
  int fd = CreateTemporaryBeside(path, &temporary);
  if (fd < 0) return false;
  bool ok = true;
  if (old != nullptr) {
    // Best effort for the owner (only a privileged process may give a file away); the permission
    // bits must be kept.
    [[maybe_unused]] int owner = fchown(fd, old->owner, old->group);
    ok = fchmod(fd, old->mode & 07777) == 0;
  }
  ok = ok && WriteAllBytes(fd, bytes) && fsync(fd) == 0;
  // A close error fails the write too, since some file systems report write errors only at close.
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  return CommitTemporary(temporary, path);
}

bool ReplaceFileSet(std::span<const FileContent> files, std::string* error) {
  std::vector<std::string> temporaries;
  auto removeTemporaries = [&temporaries] {
    for (const std::string& temporary : temporaries) unlink(temporary.c_str());
  };
  for (const FileContent& file : files) {
    std::string temporary;
    int fd = CreateTemporaryBeside(file.path, &temporary);
    if (fd < 0) {
      const int code = errno;
      removeTemporaries();
      if (error != nullptr) *error = "cannot write " + file.path + ": " + std::strerror(code);
      return false;
    }
    temporaries.push_back(temporary);
    bool ok = WriteAllBytes(fd, file.bytes) && fsync(fd) == 0;
    // errno is saved before close can overwrite it. It is replaced only when close is the first
    // failure.
    int code = errno;
    if (close(fd) != 0 && ok) {
      ok = false;
      code = errno;
    }
    if (!ok) {
      removeTemporaries();
      if (error != nullptr) *error = "cannot write " + file.path + ": " + std::strerror(code);
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // A failed commit has already unlinked temporaries[i]. Only the later ones are removed here,
    // and files renamed before i keep their new content.
    if (!CommitTemporary(temporaries[i], files[i].path)) {
      const int code = errno;
      for (size_t j = i + 1; j < temporaries.size(); ++j) unlink(temporaries[j].c_str());
      if (error != nullptr) *error = "cannot replace " + files[i].path + ": " + std::strerror(code);
      return false;
    }
  }
  return true;
}

bool CopyFileReplacing(const std::string& source, const std::string& target, std::string* error) {
  auto fail = [error](const std::string& what, int code) {
    if (error != nullptr) *error = what + ": " + std::strerror(code);
    return false;
  };
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("cannot read " + source, errno);
  struct stat info;
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    // fstat can succeed on a non-regular file, leaving errno unrelated, so EINVAL fills in for 0.
    int code = errno != 0 ? errno : EINVAL;
    close(in);
    return fail("cannot read " + source, code);
  }
  std::string temporary;
  int out = CreateTemporaryBeside(target, &temporary);
  if (out < 0) {
    int code = errno;
    close(in);
    return fail("cannot write " + target, code);
  }
  int code = 0;
  char block[65536];
  for (;;) {
    ssize_t n = read(in, block, sizeof(block));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      code = errno;
      break;
    }
    if (n == 0) break;
    if (!WriteAllBytes(out, std::string_view(block, static_cast<size_t>(n)))) {
      code = errno != 0 ? errno : EIO;
      break;
    }
  }
  close(in);
  // The source's permission bits are set before fsync so the flush covers them too.
  if (code == 0 && (fchmod(out, info.st_mode & 07777) != 0 || fsync(out) != 0)) code = errno;
  if (close(out) != 0 && code == 0) code = errno;
  if (code != 0) {
    unlink(temporary.c_str());
    return fail("cannot copy " + source + " to " + target, code);
  }
  if (!CommitTemporary(temporary, target)) return fail("cannot write " + target, errno);
  return true;
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const std::string base = BaseNameOf(path);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  struct timespec now;
  // st_mtime is wall-clock time, so the age check uses CLOCK_REALTIME, not the monotonic clock.
  clock_gettime(CLOCK_REALTIME, &now);
  while (struct dirent* entry = readdir(dir)) {
    pid_t writer = TemporaryOwner(entry->d_name, base);
    if (writer <= 0) continue;
    std::string temporary = directory + "/" + entry->d_name;
    struct stat info;
    // lstat keeps a symbolic link or directory with a matching name from being removed.
    if (lstat(temporary.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // kill with signal 0 only probes the process. Only ESRCH counts as gone, so EPERM (alive,
    // another user) keeps the file. Files of this process are removed only once older than 600
    // seconds.
    bool writerGone = writer != getpid() && kill(writer, 0) != 0 && errno == ESRCH;
    if (writerGone || now.tv_sec - info.st_mtime > kStaleTemporaryAge) unlink(temporary.c_str());
  }
  closedir(dir);
}

}  // namespace platform
