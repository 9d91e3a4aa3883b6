// Serialising writers of one file between processes.
//
// A file that is replaced by renaming a new copy over it cannot carry the lock itself (each
// writer would lock another inode), so the lock is an advisory flock() on a lock file beside it,
// "<dir>/.<name>.lock". The holder removes the lock file before it lets go, so none is left
// behind after a write; a writer that got the lock on a lock file that has meanwhile been removed
// or replaced sees that its descriptor no longer names the file at the path and tries again. A
// lock file left by a killed writer is not held by anyone and is simply taken over.
#pragma once

#include <chrono>
#include <string>

namespace platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;

  // Takes the lock of the file at osPath (the file system's own bytes), waiting for another
  // holder up to timeout. False when the lock file cannot be made (the directory is missing or
  // cannot be written) or the wait timed out.
  bool Acquire(const std::string& osPath,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Release();
  bool held() const { return fd_ >= 0; }

  // The lock file of the file at osPath.
  static std::string LockPathFor(const std::string& osPath);

 private:
  int fd_ = -1;
  std::string lockPath_;
};

}  // namespace platform
