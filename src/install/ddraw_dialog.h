// The DirectDraw dialog: answers whether DirectDraw and the driver files are installed
// correctly. Everything happens while it opens: it detects DirectDraw, runs the installation
// check and leaves the report in its result box, which the user reads, saves or prints.
#pragma once

#include "platform/ui/ui.h"

namespace install {

// The window position's sub-key of the settings key (the help topic is
// common::kHelpDirectDrawDialog).
inline constexpr char kDirectDrawDialogSection[] = "DDRAWTEST";

class DDrawTestDialog : public ui::Dialog {
 public:
  DDrawTestDialog();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int notification) override;
  void OnDestroy() override;
};

}  // namespace install
