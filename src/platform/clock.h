// The system clock: the tick counter the program times its measurements with, and sleeping. It is
// the monotonic clock, unless the machine's display device models time (the display adapter's
// modelled timing, docs/adapter.md, "Timing"): then it is the device's virtual clock, which the
// device's operations and Sleep advance.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start; wraps at 2^32.
uint32_t GetTickCount();
// Waits the given milliseconds (with modelled timing: advances the virtual clock at once).
void Sleep(uint32_t milliseconds);
// The processor copied bytes into the display's memory (a locked surface). With modelled timing
// the virtual clock advances by what the display's bus takes for them (no call overhead); with
// real timing the copy has taken its real time and nothing happens.
void ChargeMemoryWrite(uint64_t bytes);

}  // namespace platform
