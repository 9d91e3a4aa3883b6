// Controls of the dialogs that tests build in memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ui.h"

namespace testsupport {

// A control of a test dialog, 40 x 14 dialog units at the corner.
inline ui::ControlTemplate Control(int id, ui::ControlKind kind, std::string text = {},
                                   uint32_t style = 0) {
  ui::ControlTemplate t;
  t.id = id;
  t.kind = kind;
  t.text = std::move(text);
  t.style = style;
  t.cx = 40;
  t.cy = 14;
  return t;
}

}  // namespace testsupport
