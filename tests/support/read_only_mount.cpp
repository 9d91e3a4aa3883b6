#include "support/read_only_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <utility>

namespace testsupport {

ReadOnlyMount::ReadOnlyMount(std::string dir, const std::string& source) : dir_(std::move(dir)) {
  const std::string& from = source.empty() ? dir_ : source;
  bound_ = unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(from.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  // A bind mount takes the read-only flag only when it is mounted again.
  readOnly_ = bound_ &&
              mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

ReadOnlyMount::~ReadOnlyMount() {
  if (bound_) umount2(dir_.c_str(), MNT_DETACH);
}

}  // namespace testsupport
