// A result log (edit control 1012) in a dialog of its own, for the tests of what the program
// writes into one.
#pragma once

#include <string>

#include "platform/ui/ui.h"

namespace testsupport {

class LogBox {
 public:
  LogBox() : owner_(Template()), box_(owner_, Template().controls[0]) {}
  ui::EditBox& box() { return box_; }
  std::string text() const { return std::string(box_.text()); }

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.name = "LOG";
    t.controls.push_back({1012, ui::ControlKind::Edit, "", 0, 0, 100, 100, ui::kMultiline});
    return t;
  }
  ui::Dialog owner_;
  ui::EditBox box_;
};

}  // namespace testsupport
