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
  for (char c : text) {
    if (c == '\n') {
      flat += "\\n";
    } else if (c != '\r') {
      flat += c;
    }
  }
  std::fprintf(stderr, "box: %s: %s\n", AnsiToUtf8(caption).c_str(), AnsiToUtf8(flat).c_str());
  return (style & 0xF) == kMbYesNo ? kIdYes : kIdOk;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style) {
  if (Handler()) return Handler()(text, caption, style);
  return WriteToStandardError(text, caption, style);
}

}  // namespace platform
