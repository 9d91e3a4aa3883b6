// A small dialog with a result log and the Print, Save and Close buttons, for the tests of
// saving and printing: its log text is set before it opens, and what its buttons returned is
// kept in order.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "report/result_log.h"
#include "report/save_print.h"
#include "support/test_controls.h"

namespace testsupport {

class LogDialog : public ui::Dialog {
 public:
  // The text the log holds when the dialog opens, and what Save and Print returned.
  static inline std::string text;
  static inline std::vector<report::ResultCode> results;

  LogDialog() : ui::Dialog(Template()) {}

  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.name = "LOG";
    t.caption = "Results";
    t.cx = 200;
    t.cy = 160;
    t.style = ui::kDsCaption | ui::kDsSysMenu;
    t.controls = {Control(report::kResultLogId, ui::ControlKind::Edit, "", ui::kMultiline),
                  Control(report::kPrintButtonId, ui::ControlKind::PushButton, "Print"),
                  Control(report::kSaveButtonId, ui::ControlKind::PushButton, "Save"),
                  Control(ui::IDCANCEL, ui::ControlKind::PushButton, "Close")};
    return t;
  }

 protected:
  bool OnInitDialog() override {
    GetEdit(report::kResultLogId)->SetText(text);
    return true;
  }
  void OnCommand(int id, int notification) override {
    ui::EditBox* box = GetEdit(report::kResultLogId);
    if (id == report::kSaveButtonId) results.push_back(report::SaveResultLog(box));
    if (id == report::kPrintButtonId) results.push_back(report::PrintResultLog(box));
    ui::Dialog::OnCommand(id, notification);
  }
};

}  // namespace testsupport
