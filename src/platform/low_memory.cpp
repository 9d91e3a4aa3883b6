#include "platform/low_memory.h"

#include <sys/mman.h>

namespace platform {

void* AllocateLowMemory(size_t size) {
  if (size == 0) return nullptr;
  // MAP_32BIT places the mapping in the first 2 GiB of the address space (x86-64); anonymous
  // mappings come zero-filled.
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uintptr_t>(memory) + size > (uintptr_t{1} << 32)) {
    munmap(memory, size);
    return nullptr;
  }
  return memory;
}

void FreeLowMemory(void* memory, size_t size) {
  if (memory != nullptr && size != 0) munmap(memory, size);
}

uint32_t LowAddressWord(const void* address) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(address);
  return value >> 32 == 0 ? static_cast<uint32_t>(value) : 0;
}

void* FromLowAddressWord(uint32_t word) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

}  // namespace platform
