// A directory made read-only for the test process and the programs it starts.
#pragma once

#include <string>

namespace testsupport {

// Binds the directory onto itself, or another directory onto it, read-only in a private mount
// namespace of the test process, so that nothing outside the test sees it. Even root cannot
// write there; what is written through the other directory shows through. Where the sandbox
// forbids namespaces or mounts, mounted() is false and the test is to be skipped.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(std::string dir, const std::string& source = "");
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return readOnly_; }

 private:
  std::string dir_;
  bool bound_ = false;
  bool readOnly_ = false;
};

}  // namespace testsupport
