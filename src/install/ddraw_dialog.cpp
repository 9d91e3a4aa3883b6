/*
 * Handles the DirectDraw dialog. On opening it sets the button icons and tooltips, writes the
 * whole installation report into the result edit box and restores the saved window position.
 * Afterwards the Save, Print and Help buttons act on that box. Every other command goes to the
 * base dialog. On destruction the position is saved under the same section name it was restored
 * from.
 */
#include "install/ddraw_dialog.h"

#include "common/dialog_support.h"
#include "common/help_contexts.h"
#include "engine/test_engine.h"
#include "install/installation_check.h"
#include "platform/string_ids.h"
#include "report/result_log.h"
#include "report/save_print.h"

namespace install {
namespace {}  // namespace

DDrawTestDialog::DDrawTestDialog() : ui::Dialog("140") {}

bool DDrawTestDialog::OnInitDialog() {
  common::SetButtonIcons(
      *this, {common::kHelpButton, report::kSaveButtonId, report::kPrintButtonId, ui::IDCANCEL});
  common::AddTooltips(*this, {{common::kHelpButton, strings::kTipHelp},
                              {report::kSaveButtonId, strings::kTipSaveLog},
                              {report::kPrintButtonId, strings::kTipPrintLog},
                              {ui::IDCANCEL, strings::kTipBackToMain}});

  // The check runs once for each opening, and the box keeps its result for the later Save and
  // Print clicks, which read the same control.
  WriteInstallationReport(GetEdit(report::kResultLogId));

  common::RestoreWindowPosition(*this, kDirectDrawDialogSection);
  return true;
}

void DDrawTestDialog::OnCommand(int id, int notification) {
  if (notification == ui::BN_CLICKED) {
    switch (id) {
      case report::kSaveButtonId:
        report::SaveResultLog(GetEdit(report::kResultLogId));
        return;
      case report::kPrintButtonId:
        report::PrintResultLog(GetEdit(report::kResultLogId));
        return;
      case common::kHelpButton:
        common::ShowHelp(this, ui::HELP_CONTEXT, common::kHelpDirectDrawDialog);
        return;
      default:
        break;
    }
  }
  // Clicks handled above return early. Everything else, Cancel included, falls through to the base
  // handler.
  ui::Dialog::OnCommand(id, notification);
}

void DDrawTestDialog::OnDestroy() {
  common::SaveWindowPosition(*this, kDirectDrawDialogSection);
}

}  // namespace install
