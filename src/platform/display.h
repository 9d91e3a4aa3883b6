// The machine's display: the mode its display adapter runs (the adapter profile's, with the
// desktop's size where a real desktop exists) and why the adapter cannot start, if it cannot.
// The screen metrics the user interface reports come from here.
#pragma once

#include <string>

namespace platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
};

// False when the display adapter cannot start; DisplayDriverError() then says why.
bool GetDisplayMode(DisplayMode* mode);
// Why the display adapter could not start (naming its profile and the key), or empty.
std::string DisplayDriverError();
// The size of the real desktop the program's windows appear on; the adapter takes it as its
// screen size when it next starts.
void SetDesktopSize(int width, int height);

}  // namespace platform
