// The system clock: the tick counter the program times its measurements with, and sleeping. It
// is kept by the emulated machine: with the display adapter's real timing it is the monotonic
// clock, with modelled timing a virtual clock that the adapter's operations and Sleep advance
// (docs/adapter.md, "Timing").
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start; wraps at 2^32.
uint32_t GetTickCount();
// Waits the given milliseconds (with modelled timing: advances the virtual clock at once).
void Sleep(uint32_t milliseconds);

}  // namespace platform
