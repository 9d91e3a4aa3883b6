// Fuzz target: LZ expansion of arbitrary file contents. The input becomes a memory-backed file,
// is opened (expanded when it looks like SZDD) and read to the end in small pieces.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/lz.h"

namespace {

// A memory file holding the input, named by its /proc/self/fd path.
std::string InputFile(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz_lz", 0);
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
  platform::lz::LzFilePtr file;
  if (platform::lz::Open(InputFile(data, size), &file) != 0) return 0;
  uint64_t total = 0;
  char buffer[1000];
  for (;;) {
    long n = platform::lz::Read(*file, buffer, sizeof(buffer));
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
  }
  // Whatever was opened reads to exactly the size it announced.
  if (total != platform::lz::ExpandedSize(*file)) std::abort();
  return 0;
}
