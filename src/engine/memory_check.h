// The video-memory fragmentation test: whether the memory of a locked surface is one physically
// contiguous block, as the board's virtual device driver (TM_VXD.VXD, engine::VxdHandle()) sees
// it. The caller locks the surface before and unlocks it after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/test_surfaces.h"
#include "platform/abi/ddraw.h"
#include "report/result_codes.h"

namespace ui {
class EditBox;
}

namespace engine {

// The device's requests and their words (32-bit little-endian).
inline constexpr uint32_t kVxdPhysicalAddress = 4;  // in: address; out: its physical address
inline constexpr uint32_t kVxdContiguous = 5;  // in: address, length; out: non-zero if one block

// The length the test asks about for a locked surface: for a primary the screen's (the engine's
// screen size x the format's bits / 8), for other kinds dwHeight x lPitch + dwWidth x bits / 8.
// Nothing when it does not fit 32 bits.
std::optional<uint32_t> FragmentationTestLength(const ddraw::DDSURFACEDESC& locked);

// Asks the device about the locked memory (locked.lpSurface): *address receives the address it
// reports for it (the physical address, which the fragmentation message shows). 0 when the memory
// is one block, ERR_FRAGMENTED when it is not, ERR_VXDOPEN without the device, ERR_VXDSTART when
// a request fails or the address or length does not fit the device's 32-bit words.
report::ResultCode CheckVideoMemoryFragmentation(const ddraw::DDSURFACEDESC& locked,
                                                 const TestDrawContext& context, uint32_t* address);

// The whole test of a surface under test: locks it (LockSurfaceWait), asks the device about its
// memory and unlocks it. A lock that fails is written to the log (its message, two line breaks)
// and its code returned with *locked false; otherwise *locked is true and the result is the
// test's, with *address as CheckVideoMemoryFragmentation gives it.
report::ResultCode TestSurfaceMemory(ddraw::IDirectDrawSurface* surface,
                                     const TestDrawContext& context, ui::EditBox* log,
                                     uint32_t* address, bool* locked);

// "Memory (at address 0x...) is fragmented." with the address the device reported.
std::string FragmentedMemoryMessage(uint32_t address);

}  // namespace engine
