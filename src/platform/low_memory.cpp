#include "platform/low_memory.h"

#include <sys/mman.h>

#include <iterator>
#include <map>
#include <mutex>

namespace platform {

namespace {

// The blocks handed out and not given back: start address to size.
struct Blocks {
  std::mutex lock;
  std::map<uintptr_t, size_t> sizes;
};

Blocks& HandedOut() {
  static auto* blocks = new Blocks;  // outlives whatever is freed at exit
  return *blocks;
}

}  // namespace

void* AllocateLowMemory(size_t size) {
  if (size == 0) return nullptr;
  // MAP_32BIT places the mapping in the first 2 GiB of the address space (x86-64); anonymous
  // mappings come zero-filled.
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  if (start + size > (uintptr_t{1} << 32)) {
    munmap(memory, size);
    return nullptr;
  }
  try {
    Blocks& blocks = HandedOut();
    std::lock_guard<std::mutex> lock(blocks.lock);
    blocks.sizes[start] = size;
  } catch (...) {
    munmap(memory, size);  // a block that cannot be recorded is not handed out
    return nullptr;
  }
  return memory;
}

void FreeLowMemory(void* memory, size_t size) {
  if (memory == nullptr || size == 0) return;
  try {
    Blocks& blocks = HandedOut();
    std::lock_guard<std::mutex> lock(blocks.lock);
    blocks.sizes.erase(reinterpret_cast<uintptr_t>(memory));
  } catch (...) {
  }
  munmap(memory, size);
}

uint32_t LowAddressWord(const void* address) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(address);
  return value >> 32 == 0 ? static_cast<uint32_t>(value) : 0;
}

void* FromLowAddressWord(uint32_t word) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

bool IsLowMemory(const void* address, size_t size) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  if (size == 0 || start + size < start) return false;
  try {
    Blocks& blocks = HandedOut();
    std::lock_guard<std::mutex> lock(blocks.lock);
    // The block that begins at or before the address, if the range ends inside it.
    auto after = blocks.sizes.upper_bound(start);
    if (after == blocks.sizes.begin()) return false;
    const auto& [blockStart, blockSize] = *std::prev(after);
    return start - blockStart <= blockSize && size <= blockSize - (start - blockStart);
  } catch (...) {
    return false;
  }
}

}  // namespace platform
