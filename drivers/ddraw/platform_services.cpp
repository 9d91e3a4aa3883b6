// The platform's questions about the machine's display hardware, answered by the adapter that
// runs in this process: its atoms, its display mode and its clock.
#include <chrono>
#include <string>
#include <thread>

#include "ddraw/adapter.h"
#include "platform/atoms.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace platform {

bool GlobalFindAtom(std::string_view name) {
  return adapter::AtomExists(std::string(name).c_str());
}

bool GetDisplayMode(DisplayMode* mode) {
  std::optional<adapter::DisplayMode> current = adapter::CurrentDisplayMode();
  if (!current) return false;
  *mode = {current->width, current->height, current->bitsPerPixel};
  return true;
}

std::string DisplayDriverError() {
  return adapter::LastError();
}

void SetDesktopSize(int width, int height) {
  adapter::SetDisplaySize(width, height);
}

uint32_t GetTickCount() {
  if (adapter::ModelledTiming()) {
    return static_cast<uint32_t>(adapter::ModelledMicroseconds() / 1000);
  }
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void Sleep(uint32_t milliseconds) {
  if (adapter::ModelledTiming()) {
    adapter::AdvanceModelledTime(uint64_t{milliseconds} * 1000);
    return;
  }
  try {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  } catch (...) {
  }
}

}  // namespace platform
