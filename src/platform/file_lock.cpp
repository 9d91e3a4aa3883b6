#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace platform {
namespace {

int OpenLockFile(const std::string& path) {
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // A lock file another user left behind may only be readable; flock() works on that too.
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// True when fd is still the file at path (it was not removed or replaced while we waited).
bool StillAtPath(int fd, const std::string& path) {
  struct stat held, current;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &current) == 0 &&
         held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

}  // namespace

FileLock::~FileLock() {
  Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lockPath_(std::move(other.lockPath_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    lockPath_ = std::move(other.lockPath_);
  }
  return *this;
}

std::string FileLock::LockPathFor(const std::string& osPath) {
  size_t slash = osPath.rfind('/');
  std::string directory = slash == std::string::npos ? "." : osPath.substr(0, slash);
  if (slash == 0) directory = "";
  std::string name = slash == std::string::npos ? osPath : osPath.substr(slash + 1);
  return directory + "/." + name + ".lock";
}

bool FileLock::Acquire(const std::string& osPath, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  Release();
  const std::string lockPath = LockPathFor(osPath);
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int fd = OpenLockFile(lockPath);
    if (fd < 0) return false;
    // Polled rather than blocking, so that a holder that hangs cannot stall us for ever.
    auto pause = std::chrono::milliseconds(1);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || Clock::now() >= deadline) {
        close(fd);
        return false;
      }
      std::this_thread::sleep_for(pause);
      if (pause < std::chrono::milliseconds(16)) pause *= 2;
    }
    if (StillAtPath(fd, lockPath)) {
      fd_ = fd;
      lockPath_ = lockPath;
      return true;
    }
    // The previous holder removed the file we waited on: lock the one at the path now.
    close(fd);
    if (Clock::now() >= deadline) return false;
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held: whoever waits on this file sees it gone and takes a new one.
  unlink(lockPath_.c_str());
  close(fd_);
  fd_ = -1;
  lockPath_.clear();
}

}  // namespace platform
