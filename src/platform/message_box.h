// Message boxes. The user interface installs the handler that really shows them; until then (and
// in tools) a box is written to standard error and answered with its first button.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Styles, with the values the program's message boxes use.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbIconHand = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconExclamation = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr unsigned kMbTaskModal = 0x2000;

// Answers: the button that closed a box. A dialog's OK and Cancel buttons carry the ids of the
// answers of the same names (ui::IDOK, ui::IDCANCEL).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdTryAgain = 10;
inline constexpr int kIdContinue = 11;

// The answers a box of a style offers (its buttons, by the low four bits of the style), in their
// order on the box; the first is the default without another choice.
std::span<const int> MessageBoxButtons(unsigned style);

using MessageBoxHandler =
    std::function<int(std::string_view text, std::string_view caption, unsigned style)>;

// Installs the handler (an empty one restores the default) and returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style);

// A line for whoever runs the program from a terminal or a script: "vidprobe: TEXT" on standard
// error (the text converted to UTF-8), never a box.
void WriteDiagnostic(std::string_view text);

}  // namespace platform
