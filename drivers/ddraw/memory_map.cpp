// Where the adapter's memory lies physically: the address map of its video memory, and the page
// map of the process for the system memory of its surfaces.
#include <cstdint>
#include <memory>
#include <mutex>

#include "ddraw/adapter.h"
#include "ddraw/adapter_core.h"
#include "ddraw/objects.h"
#include "platform/page_map.h"

namespace adapter {

namespace {

// Whether [start, start + length) lies inside [base, base + size); an empty range is its start.
bool Within(uintptr_t start, size_t length, uintptr_t base, size_t size) {
  if (start < base || start - base >= size) return false;
  return length <= size - (start - base);
}

// The physical address of a byte of video memory.
uint64_t PhysicalOf(uint64_t offset, uint64_t fragmentSize, uint64_t memorySize) {
  if (fragmentSize == 0) return kVideoMemoryPhysicalBase + offset;
  const uint64_t pieces = (memorySize + fragmentSize - 1) / fragmentSize;
  const uint64_t piece = offset / fragmentSize;
  return kVideoMemoryPhysicalBase + (pieces - 1 - piece) * fragmentSize + offset % fragmentSize;
}

}  // namespace

bool MemoryInfo(const void* address, size_t length, uint64_t* physicalAddress, bool* contiguous) {
  try {
    if (address == nullptr || physicalAddress == nullptr || contiguous == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> a = CurrentAdapter(false, nullptr);
    if (!a) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);

    VideoHeap& heap = a->heap();
    const uintptr_t base = reinterpret_cast<uintptr_t>(heap.Base());
    if (Within(start, length, base, heap.Size())) {
      const uint64_t offset = start - base;
      const uint64_t last = offset + (length == 0 ? 0 : length - 1);
      const uint64_t fragment = a->profile().fragmentSize;
      *physicalAddress = PhysicalOf(offset, fragment, heap.Size());
      *contiguous = fragment == 0 || offset / fragment == last / fragment;
      return true;
    }

    for (Surface* surface : a->surfaces) {
      const uintptr_t own = reinterpret_cast<uintptr_t>(surface->systemMemory());
      if (own != 0 && Within(start, length, own, surface->systemMemoryBytes())) {
        return platform::PhysicalLayout(surface->systemMemory() + (start - own), length,
                                        physicalAddress, contiguous);
      }
    }
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace adapter
