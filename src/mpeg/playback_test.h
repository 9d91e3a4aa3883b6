// The playback test of the MPEG dialog: the selected surface type is written to "Surface" for the
// decoder, and the MPEG file is played through the mpegvideo MCI device as "mympeg" (or handed to
// the external player the configuration names). The test button stops a running play; the end
// of the file stops it too.
#pragma once

#include <string>
#include <string_view>

namespace mpeg {

class MpegDialog;

// The alias the test plays the file under.
inline constexpr char kPlaybackAlias[] = "mympeg";

// The test button: starts the test, or (while playing) ends it as the end of the file would.
void StartPlaybackTest(MpegDialog& dialog);
// MM_MCINOTIFY reached the dialog: a running play is closed. Always true (the message is taken).
bool EndPlayback(MpegDialog& dialog);
// The dialog is closing: a running play is closed, waiting until the device has stopped.
void ClosePlaybackOnExit(MpegDialog& dialog);

// Starts the external player: the command split into words as a shell splits them (quotes and
// backslashes; no variables, no command substitution), the file as one more word, run as a
// process of its own that the program does not wait for. False when the command is empty after
// the split, cannot be split (an open quote), or its program cannot be started.
bool StartExternalPlayer(std::string_view command, const std::string& file);

}  // namespace mpeg
