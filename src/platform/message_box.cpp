/*
 * Sends each message box to the handler the user interface installs or, when none is installed, to
 * one line on standard error answered with the style's first button. The handler sits in one
 * function-local static that SetMessageBoxHandler and ShowMessageBox share.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/encoding.h"

namespace platform {
namespace {

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

// Without a user interface a box is written where a user of a tool sees it, with its line
// breaks kept visible, and answered with its default (first) button.
int WriteToStandardError(std::string_view text, std::string_view caption, unsigned style) {
  std::string flat;
  // Each newline becomes a literal backslash-n and each carriage return is dropped, so "a\r\nb"
  // prints as one line "a\nb".
  for (char c : text) {
    if (c == '\n') {
      flat += "\\n";
    } else if (c != '\r') {
      flat += c;
    }
  }
  std::fprintf(stderr, "box: %s: %s\n", AnsiToUtf8(caption).c_str(), AnsiToUtf8(flat).c_str());
  // Every button table has at least one answer; style 0x24 (kMbYesNo | kMbIconQuestion) answers
  // kIdYes.
  return MessageBoxButtons(style).front();
}

}  // namespace

void WriteDiagnostic(std::string_view text) {
  std::fprintf(stderr, "vidprobe: %s\n", AnsiToUtf8(text).c_str());
}

std::span<const int> MessageBoxButtons(unsigned style) {
  static constexpr int kOk[] = {kIdOk};
  static constexpr int kOkCancel[] = {kIdOk, kIdCancel};
  static constexpr int kAbortRetryIgnore[] = {kIdAbort, kIdRetry, kIdIgnore};
  static constexpr int kYesNoCancel[] = {kIdYes, kIdNo, kIdCancel};
  static constexpr int kYesNo[] = {kIdYes, kIdNo};
  static constexpr int kRetryCancel[] = {kIdRetry, kIdCancel};
  static constexpr int kCancelTryContinue[] = {kIdCancel, kIdTryAgain, kIdContinue};
  // Icon and modal bits lie above the low four bits and never pick buttons; values 7 to 15 fall to
  // OK alone.
  switch (style & 0xF) {
    case 1:
      return kOkCancel;
    case 2:
      return kAbortRetryIgnore;
    case 3:
      return kYesNoCancel;
    case 4:
      return kYesNo;
    case 5:
      return kRetryCancel;
    case 6:
      return kCancelTryContinue;
    default:
      return kOk;
  }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style) {
  if (Handler()) return Handler()(text, caption, style);
  return WriteToStandardError(text, caption, style);
}

}  // namespace platform
