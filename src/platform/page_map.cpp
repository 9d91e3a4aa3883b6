/*
 * Finds where a range of the process's memory lies in physical memory. PhysicalLayout first
 * touches every page of the range so that each is present and the process's own, then reads the
 * pages' page-map entries in batches through PageMapFile and checks that each frame follows the
 * first. PageSize is worked out once and reused. The result is the first byte's physical address
 * and whether the range sits in consecutive frames; any page that is absent, or any frame that
 * reads as 0, fails the whole call.
 */
#include "platform/page_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

// Bit 63 of an entry: the page is present.
constexpr uint64_t kPresent = uint64_t{1} << 63;
// Bits 0-54 of an entry: the page frame number.
constexpr uint64_t kFrameMask = (uint64_t{1} << 55) - 1;
// Entries read at once.
constexpr size_t kBatch = 512;

// Owns one descriptor of the page map for the length of one PhysicalLayout call; it cannot be
// copied, so the descriptor is closed exactly once.
class PageMapFile {
 public:
  // When the open fails, fd_ stays negative and every Read returns false.
  PageMapFile() : fd_(open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC)) {}
  ~PageMapFile() {
    if (fd_ >= 0) close(fd_);
  }
  PageMapFile(const PageMapFile&) = delete;
  PageMapFile& operator=(const PageMapFile&) = delete;

  // count entries from the page numbered first; false when they cannot all be read.
  bool Read(uintptr_t first, size_t count, uint64_t* entries) const {
    // Each entry is 8 bytes at offset page number × 8; pread is repeated until all the bytes have
    // arrived, and a return of 0 or less fails the whole read.
    if (fd_ < 0) return false;
    const size_t bytes = count * sizeof(uint64_t);
    const off_t offset = static_cast<off_t>(first * sizeof(uint64_t));
    size_t done = 0;
    while (done < bytes) {
      ssize_t got = pread(fd_, reinterpret_cast<char*>(entries) + done, bytes - done,
                          offset + static_cast<off_t>(done));
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

size_t PageSize() {
  static const size_t size = [] {
    // When sysconf reports nothing usable, 4096 is taken instead.
    long value = sysconf(_SC_PAGESIZE);
    return value > 0 ? static_cast<size_t>(value) : size_t{4096};
  }();
  return size;
}

bool PhysicalLayout(void* address, size_t length, uint64_t* physicalAddress, bool* contiguous) {
  if (address == nullptr || physicalAddress == nullptr || contiguous == nullptr) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  // The last byte of the range; a length of 0 makes the range the single byte at address, and a
  // range that wraps past the top of the address space is refused.
  const uintptr_t last = start + (length == 0 ? 0 : length - 1);
  if (last < start) return false;
  const size_t page = PageSize();
  const uintptr_t firstPage = start / page;
  // Example: start 0x1FFF, length 2, page 4096: last is 0x2000, so firstPage is 1 and pages is 2.
  const size_t pages = last / page - firstPage + 1;

  // Present and the process's own: a page never written may still be the shared zero page.
  for (size_t i = 0; i < pages; ++i) {
    // The first page is touched at start itself, not at its page boundary, so no byte before the
    // range is written.
    const uintptr_t at = std::max(start, (firstPage + i) * page);
    volatile uint8_t* byte = reinterpret_cast<volatile uint8_t*>(at);
    // Through a volatile pointer the read and the write-back are both performed, so a page that
    // was never written becomes the process's own.
    const uint8_t value = *byte;
    *byte = value;
  }

  PageMapFile map;
  uint64_t entries[kBatch];
  uint64_t firstFrame = 0;
  bool consecutive = true;
  for (size_t done = 0; done < pages;) {
    const size_t count = std::min(kBatch, pages - done);
    if (!map.Read(firstPage + done, count, entries)) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t frame = entries[i] & kFrameMask;
      if ((entries[i] & kPresent) == 0 || frame == 0) return false;  // absent, or not shown
      // The first entry's frame is the base; every later page must lie at base plus its index for
      // the range to count as consecutive.
      if (done + i == 0) {
        firstFrame = frame;
      } else if (frame != firstFrame + done + i) {
        consecutive = false;
      }
    }
    done += count;
  }
  *physicalAddress = firstFrame * page + start % page;
  *contiguous = consecutive;
  return true;
}

}  // namespace platform
