// Fuzz target: reading the version information of an arbitrary file (ELF notes, PE and NE
// version resources). The input becomes a memory-backed file named by its /proc/self/fd path.
#include <cstddef>
#include <cstdint>

#include "memory_file.h"
#include "platform/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::module::FixedFileInfo info;
  platform::module::ReadFileVersion(FuzzInputFile(data, size), &info);
  return 0;
}
