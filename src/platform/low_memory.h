// Memory whose addresses fit in 32 bits. The program hands memory addresses to the display
// driver and to the board's device driver in 32-bit words (a surface's linear address, the
// escape's parameter block); memory handed out here always has such an address, so a word never
// carries a cut pointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// size bytes, zero-filled, page-aligned, below 4 GiB; nullptr when the system has none left
// there. Given back with FreeLowMemory (same size).
void* AllocateLowMemory(size_t size);
void FreeLowMemory(void* memory, size_t size);

// The 32-bit word that stands for an address of low memory, and back; 0 for an address that does
// not fit (never for one from AllocateLowMemory).
uint32_t LowAddressWord(const void* address);
void* FromLowAddressWord(uint32_t word);

// Whether the size bytes from address lie inside one block that AllocateLowMemory handed out and
// that has not been given back (false for an empty range). A driver checks an address it read
// from a request with this before it touches the memory, so that a garbage word is refused
// instead of followed. Any thread.
bool IsLowMemory(const void* address, size_t size);

}  // namespace platform
