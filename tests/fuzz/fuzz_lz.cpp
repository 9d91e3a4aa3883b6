// Fuzz target: LZ expansion of arbitrary file contents. The input becomes a memory-backed file,
// is opened (expanded when it looks like SZDD) and read to the end in small pieces.
#include <cstddef>
#include <cstdint>

#include "memory_file.h"
#include "platform/lz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::lz::LzFilePtr file;
  if (platform::lz::Open(FuzzInputFile(data, size), &file) != 0) return 0;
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
