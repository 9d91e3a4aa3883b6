// The platform's questions about the machine's display hardware, answered by the adapter that
// runs in this process: its atoms and its display mode.
#include <string>

#include "ddraw/adapter.h"
#include "platform/atoms.h"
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

}  // namespace platform
