// The machine's display: the mode its display device runs (the emulated adapter's profile, with the
// desktop's size where a real desktop exists) and why the device cannot start, if it cannot. The
// screen metrics the user interface reports come from here. Without a display device (see
// platform/display/device.h) there is no display mode and no error.
#pragma once

#include <string>

namespace platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
};

// False when the display device cannot start (DisplayDriverError() then says why) or there is
// none.
bool GetDisplayMode(DisplayMode* mode);
// Why the display device could not start (the adapter names its profile and the key), or empty.
std::string DisplayDriverError();
// The size of the real desktop the program's windows appear on; the display device takes it as
// its screen size when it next starts.
void SetDesktopSize(int width, int height);

}  // namespace platform
