// The adapter's video memory: one contiguous block of the profile's size, handed out first fit
// with alignment. Under AddressSanitizer the memory that is not handed out is poisoned, so a
// write past a surface's end is caught.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace adapter {

class VideoHeap {
 public:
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

 private:
  uint32_t size_;
  uint32_t used_ = 0;
  std::vector<uint8_t> storage_;
  uint8_t* base_ = nullptr;
  std::map<uint32_t, uint32_t> blocks_;  // offset -> size
};

}  // namespace adapter
