// The emulated adapter as the display device with its time source replaced: the tick counter is
// the monotonic clock (as with real timing), Sleep sleeps, the processor's writes cost what they
// cost, and every reading of the clock taken between Start() and Stop() is recorded with the
// thread that took it. A device sees the program's clock readings only this way, so the benchmark
// programs use it to find the timed stretches of a run.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "platform/abi/display_device.h"

namespace perfsupport {

using Clock = std::chrono::steady_clock;

struct ClockReading {
  std::thread::id thread;
  Clock::time_point at;
};

// The device table to install with platform::SetDisplayDevice.
VidprobeDisplayDevice RecordingDevice();

// Starts recording afresh; Stop ends it and gives the readings taken meanwhile.
void StartRecording();
std::vector<ClockReading> StopRecording();

}  // namespace perfsupport
