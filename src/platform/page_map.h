// Where the process's memory lies in physical memory, read from the kernel's page map
// (/proc/self/pagemap: one 64-bit entry per page of the address space; bit 63 says the page is
// present, bits 0-54 hold its page frame number). The kernel gives the frame numbers only to a
// process with CAP_SYS_ADMIN; to others they read as 0, and then nothing can be said here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The size of a page of the address space.
size_t PageSize();

// For the length bytes from address (0: the byte at address alone), which the caller owns and may
// write: the physical address of the first byte, and whether the pages of the range lie at
// consecutive frames. Each page of the range is touched first (one byte of it, read and written
// back unchanged) so that it is present and the process's own. False when the frame numbers
// cannot be read (no CAP_SYS_ADMIN, no page map) or a page is not present.
bool PhysicalLayout(void* address, size_t length, uint64_t* physicalAddress, bool* contiguous);

}  // namespace platform
