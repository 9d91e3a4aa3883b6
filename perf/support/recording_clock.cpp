/*
 * Builds a display device from the adapter's own table whose clock is the steady clock: Sleep
 * really sleeps and memory writes cost nothing extra. While recording is on, each clock reading is
 * logged with the thread that took it. StartRecording clears the log and turns recording on;
 * StopRecording turns it off and hands the readings over. One mutex guards the flag and the
 * vector.
 */
#include "support/recording_clock.h"

#include <mutex>

#include "ddraw/adapter.h"

namespace perfsupport {
namespace {

std::mutex readingsLock;
bool recording = false;  // under readingsLock
std::vector<ClockReading>& Readings() {
  static std::vector<ClockReading> readings;
  return readings;
}

}  // namespace

VidprobeDisplayDevice RecordingDevice() {
  VidprobeDisplayDevice device = adapter::DisplayDevice();
  device.timeModelled = [] { return 1; };
  device.modelledMicroseconds = [] {
    // The time is read before the lock is taken, so waiting for the mutex does not shift the
    // recorded reading.
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard<std::mutex> lock(readingsLock);
      if (recording) Readings().push_back({std::this_thread::get_id(), now});
    }
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
  };
  device.advanceModelledTime = [](uint64_t microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  };
  device.chargeMemoryWrite = [](uint64_t) {};
  return device;
}

void StartRecording() {
  std::lock_guard<std::mutex> lock(readingsLock);
  Readings().clear();
  recording = true;
}

std::vector<ClockReading> StopRecording() {
  std::lock_guard<std::mutex> lock(readingsLock);
  recording = false;
  std::vector<ClockReading> taken;
  taken.swap(Readings());
  return taken;
}

}  // namespace perfsupport
