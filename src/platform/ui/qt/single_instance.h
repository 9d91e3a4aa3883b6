// One running copy per user and machine root. The first copy listens on a local socket; a later
// copy finds it there, asks it to bring its active dialog to the front, and ends. This header is
// free of Qt; the functions need the application that RunQtApplication creates.
#pragma once

#include <string>
#include <string_view>

namespace ui::qt {

// The local socket's name for the current user and a machine root:
// "vidprobe-<uid>-<16 hex digits of a hash of the root>".
std::string InstanceName(std::string_view machineRoot);

// The single-instance test. When a copy for this user and machine root runs, asks it to come to
// the front and returns true: this copy is to end. Otherwise this copy starts listening (until
// the application ends, or StopListening) and the result is false. Without a Qt application the
// result is false and nothing listens.
bool RaiseRunningInstance(std::string_view machineRoot);

// Stops listening (the socket goes, so a later start runs as the first copy).
void StopListening();

}  // namespace ui::qt
