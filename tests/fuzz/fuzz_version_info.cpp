// Fuzz target: reading the version information of an arbitrary file (ELF notes, PE and NE
// version resources). The input becomes a memory-backed file named by its /proc/self/fd path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/module.h"

namespace {

std::string InputFile(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz_version_info", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::module::FixedFileInfo info;
  platform::module::ReadFileVersion(InputFile(data, size), &info);
  return 0;
}
