// Running the program with real windows: the Qt application and its user-interface backend.
// This header is free of Qt, so start-up code can use it.
#pragma once

#include <functional>

namespace ui::qt {

// True when a window system is there to show windows on: DISPLAY (X11) or WAYLAND_DISPLAY is
// set, or QT_QPA_PLATFORM names a platform explicitly (offscreen, vnc, ...).
bool HasDisplay();

// The colour depth the screen reports (the display adapter's; the desktop's when 0 or not set).
void SetColorDepth(int bitsPerPixel);

// Creates the application, installs the Qt backend, runs program (which opens the main dialog
// with DoModal) and returns its result, after the backend is removed again.
int RunQtApplication(int& argc, char** argv, const std::function<int()>& program);

}  // namespace ui::qt
