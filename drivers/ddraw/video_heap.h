// The adapter's video memory: one contiguous block of the profile's size, handed out first fit
// with alignment. It lies in low memory (platform/low_memory.h), so that the address of every
// byte fits the 32-bit words the drivers take. Under AddressSanitizer the memory that is not
// handed out is poisoned, so a write past a surface's end is caught.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace adapter {

class VideoHeap {
 public:
  // Throws std::bad_alloc when there is no low memory of that size.
  explicit VideoHeap(uint32_t size);
  ~VideoHeap();
  VideoHeap(const VideoHeap&) = delete;
  VideoHeap& operator=(const VideoHeap&) = delete;

  // The offset of a zero-filled block of size bytes (rounded up to a multiple of 8) starting at
  // a multiple of alignment (a power of two, at least 8), at the lowest place it fits; nothing
  // when no gap is large enough.
  std::optional<uint32_t> Allocate(uint32_t size, uint32_t alignment);
  // Gives back the block at offset (nothing happens for an offset that is no block's).
  void Free(uint32_t offset);

  uint32_t Size() const { return size_; }
  uint32_t FreeBytes() const { return size_ - used_; }
  uint32_t BlockSize(uint32_t offset) const;
  uint8_t* At(uint32_t offset) { return base_ + offset; }
  // Where the memory begins (page-aligned).
  const uint8_t* Base() const { return base_; }

 private:
  uint32_t size_;
  uint32_t used_ = 0;
  uint8_t* base_ = nullptr;
  std::map<uint32_t, uint32_t> blocks_;  // offset -> size
};

}  // namespace adapter
