// The machine's display: the mode its display device runs (the emulated adapter's profile, with the
// desktop's size where a real desktop exists) and why the device cannot start, if it cannot. The
// screen metrics the user interface reports come from here. Without a display device (see
// platform/display/device.h) there is no display mode and no error.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A device context of the whole screen, through which the program sends the display driver its
// private escapes. kNoScreenDC is none.
enum class ScreenDC : uint32_t {};
inline constexpr ScreenDC kNoScreenDC{};
// A device context of the whole screen, to be given back with ReleaseScreenDC; kNoScreenDC when
// there is no screen (the dummy display, or a display device that cannot start).
ScreenDC GetScreenDC();
void ReleaseScreenDC(ScreenDC dc);
// Sends a private escape to the display driver: the escape number, the input and the output
// buffer (null with a size of 0 when there is none). The driver's answer: 0 or a negative value
// when it carried the request out, a positive value when it refused it; kEscapeRefused for a
// device context that is not (or no longer) one of GetScreenDC's, and from a display device
// that has no escapes (the dummy display among them).
inline constexpr int kEscapeRefused = 1;
int ExtEscape(ScreenDC dc, int escape, size_t inSize, const void* in, size_t outSize, void* out);

}  // namespace platform
