/*
 * Hands out offsets into one low-memory block, first fit. A map from offset to size keeps the
 * blocks in address order: Allocate walks the gaps between them, and Free drops one entry. Under
 * AddressSanitizer every byte outside a block stays poisoned, so the constructor poisons
 * everything, Allocate unpoisons the block it returns, and Free poisons it again.
 */
#include "ddraw/video_heap.h"

#include <cstring>
#include <new>

#include "platform/low_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define VP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VP_ASAN 1
#endif
#endif
#ifdef VP_ASAN
#include <sanitizer/asan_interface.h>
#define VP_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define VP_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define VP_POISON(address, size) ((void)(address), (void)(size))
#define VP_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace adapter {

VideoHeap::VideoHeap(uint32_t size)
    : size_(size), base_(static_cast<uint8_t*>(platform::AllocateLowMemory(size))) {
  if (base_ == nullptr) throw std::bad_alloc();
  VP_POISON(base_, size_);
}

VideoHeap::~VideoHeap() {
  // The shadow of unmapped memory must not stay poisoned for whoever maps it next.
  VP_UNPOISON(base_, size_);
  platform::FreeLowMemory(base_, size_);
}

std::optional<uint32_t> VideoHeap::Allocate(uint32_t size, uint32_t alignment) {
  // Zero size, zero alignment or an alignment that is not a power of two gives nothing; for
  // alignment 24, 24 & 23 is 16, so it fails.
  if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0) return std::nullopt;
  // Blocks cover whole 8-byte granules, so that poisoning never splits one.
  if (alignment < 8) alignment = 8;
  if (size > size_) return std::nullopt;
  size = (size + 7u) & ~7u;
  uint64_t candidate = 0;
  auto fits = [&](uint64_t start, uint64_t limit) {
    // Rounds start up to the alignment: start 20 with alignment 16 gives 32. The sums are 64-bit,
    // so a block near the end of a large heap cannot wrap round to a small offset.
    uint64_t aligned = (start + alignment - 1) / alignment * alignment;
    candidate = aligned;
    return aligned + size <= limit;
  };
  uint64_t start = 0;
  bool found = false;
  // The map iterates by ascending offset, so the first gap that fits is the lowest one; if none
  // fits, the space after the last block is tried against size_.
  for (const auto& [offset, length] : blocks_) {
    if (fits(start, offset)) {
      found = true;
      break;
    }
    start = uint64_t{offset} + length;
  }
  if (!found && !fits(start, size_)) return std::nullopt;
  uint32_t offset = static_cast<uint32_t>(candidate);
  blocks_[offset] = size;
  used_ += size;
  VP_UNPOISON(base_ + offset, size);
  std::memset(base_ + offset, 0, size);
  return offset;
}

void VideoHeap::Free(uint32_t offset) {
  auto it = blocks_.find(offset);
  if (it == blocks_.end()) return;
  used_ -= it->second;
  VP_POISON(base_ + offset, it->second);
  blocks_.erase(it);
}

uint32_t VideoHeap::BlockSize(uint32_t offset) const {
  auto it = blocks_.find(offset);
  return it == blocks_.end() ? 0 : it->second;
}

}  // namespace adapter
