// The tests' own reading of the kernel's page map (/proc/self/pagemap), to decide what the
// program may answer about where memory lies physically: the frame numbers of a range's pages
// when the process is allowed to see them (with CAP_SYS_ADMIN), nothing otherwise. The pages
// must have been touched (written) before.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

inline std::optional<std::vector<uint64_t>> FrameNumbers(const void* address, size_t length) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t start = reinterpret_cast<uintptr_t>(address);
  const uint64_t first = start / page;
  const uint64_t last = (start + (length == 0 ? 0 : length - 1)) / page;
  int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint64_t> frames;
  for (uint64_t p = first; p <= last; ++p) {
    uint64_t entry = 0;
    if (pread(fd, &entry, sizeof(entry), static_cast<off_t>(p * sizeof(entry))) !=
        static_cast<ssize_t>(sizeof(entry))) {
      break;
    }
    const uint64_t frame = entry & ((uint64_t{1} << 55) - 1);
    if (!(entry >> 63) || frame == 0) break;
    frames.push_back(frame);
  }
  close(fd);
  if (frames.size() != last - first + 1) return std::nullopt;
  return frames;
}

// What the page map says of a range: the physical address of its first byte and whether its
// frames follow each other.
struct PhysicalRange {
  uint64_t address = 0;
  bool contiguous = false;
};

inline std::optional<PhysicalRange> ReadPhysicalRange(const void* address, size_t length) {
  std::optional<std::vector<uint64_t>> frames = FrameNumbers(address, length);
  if (!frames) return std::nullopt;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  PhysicalRange range;
  range.address = (*frames)[0] * page + reinterpret_cast<uintptr_t>(address) % page;
  range.contiguous = true;
  for (size_t i = 1; i < frames->size(); ++i) {
    if ((*frames)[i] != (*frames)[0] + i) range.contiguous = false;
  }
  return range;
}

}  // namespace testsupport
