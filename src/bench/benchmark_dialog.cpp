/*
 * Runs the Benchmark dialog: on opening it writes the result header, opens DirectDraw and lists
 * the surface types into the combo; the radio buttons set the selection mode that Start reads, and
 * the other buttons are dispatched from their clicks. The DirectDraw object is held until the
 * window is destroyed or the dialog deleted, and UpdateControls sets the buttons after each action
 * from the log's length, the DirectDraw state and whether the combo has entries.
 */
#include "bench/benchmark_dialog.h"

#include "bench/benchmark_run.h"
#include "common/dialog_support.h"
#include "common/help_contexts.h"
#include "engine/test_engine.h"
#include "install/capability_report.h"
#include "options/options_dialog.h"
#include "platform/string_ids.h"
#include "report/result_codes.h"
#include "report/result_log.h"
#include "report/save_print.h"

namespace bench {

BenchmarkDialog::BenchmarkDialog() : ui::Dialog("139") {}

BenchmarkDialog::~BenchmarkDialog() {
  // ReleaseDirectDraw nulls the pointer, so after OnDestroy's release this call does nothing a
  // second time.
  ReleaseDirectDraw();
}

void BenchmarkDialog::ReleaseDirectDraw() {
  if (directDraw_ != nullptr) directDraw_->Release();
  directDraw_ = nullptr;
}

bool BenchmarkDialog::OnInitDialog() {
  // Checked to match selectionMode_'s starting value, kAllTypes.
  if (ui::Button* radio = GetButton(kRadioAllTypes)) radio->SetCheck(true);
  common::SetButtonIcons(*this, {common::kHelpButton, report::kSaveButtonId, report::kPrintButtonId,
                                 kOptionsButton, kStartButton, kDetailsButton, ui::IDCANCEL});

  bool listed = false;
  directDrawState_ =
      OpenBenchmarkReport(GetEdit(report::kResultLogId), &directDraw_, surfaces_, &listed);
  // The combo is filled only when the surface list was built; otherwise it stays empty and
  // UpdateControls disables the type controls.
  if (listed) engine::FillSurfaceCombo(GetList(kSurfaceCombo), surfaces_);

  common::AddTooltips(*this, {{kSurfaceCombo, strings::kTipSurfaceList},
                              {kRadioAllTypes, strings::kTipAllTypes},
                              {kRadioSelectedTypes, strings::kTipSelectedTypes},
                              {kRadioActiveType, strings::kTipActiveType},
                              {kStartButton, strings::kTipStartBenchmark},
                              {kDetailsButton, strings::kTipDetails},
                              {common::kHelpButton, strings::kTipHelp},
                              {kOptionsButton, strings::kTipOptions},
                              {report::kSaveButtonId, strings::kTipSaveLog},
                              {report::kPrintButtonId, strings::kTipPrintLog},
                              {ui::IDCANCEL, strings::kTipBackToMain}});
  common::RestoreWindowPosition(*this, kBenchmarkSection);
  UpdateControls();
  return true;
}

void BenchmarkDialog::UpdateControls() {
  const ui::EditBox* log = GetEdit(report::kResultLogId);
  const ui::ListControl* combo = GetList(kSurfaceCombo);
  const bool listed = combo != nullptr && combo->Count() > 0;
  auto enable = [this](int id, bool on) {
    if (ui::Control* control = GetControl(id)) control->Enable(on);
  };
  enable(report::kPrintButtonId, log != nullptr && log->size() > 0);
  // Start and Details need a DirectDraw state other than not found and at least one listed type.
  enable(kStartButton, directDrawState_ != engine::kDirectDrawNotFound && listed);
  enable(kDetailsButton, directDrawState_ != engine::kDirectDrawNotFound && listed);
  for (int id : {kSurfaceCombo, kRadioAllTypes, kRadioSelectedTypes, kRadioActiveType})
    enable(id, listed);
}

void BenchmarkDialog::Start() {
  ui::WaitCursor wait;
  ui::EditBox* log = GetEdit(report::kResultLogId);
  const ui::ListControl* combo = GetList(kSurfaceCombo);
  const BenchmarkTarget target{directDraw_, directDrawState_, &surfaces_, log};
  int successes = 0;
  if (selectionMode_ == kActiveType) {
    // The active type benchmarks only the combo's selection, with the memory test; an index
    // outside the list is rejected by BenchmarkSurface.
    if (combo != nullptr) BenchmarkSurface(target, combo->Selection(), true, false, &successes);
  } else {
    // The other two modes walk every combo entry; kSelectedTypes skips the types without a test
    // file name.
    BenchmarkTypes(target, combo != nullptr ? combo->Count() : 0, selectionMode_ == kSelectedTypes);
  }
  UpdateControls();
}

void BenchmarkDialog::ShowDetails() {
  const ui::ListControl* combo = GetList(kSurfaceCombo);
  if (combo == nullptr) return;
  const int index = combo->Selection();
  // The combo's selection indexes surfaces_, from which the combo was filled; no selection or an
  // index past the list shows nothing.
  if (index < 0 || index >= surfaces_.Count()) return;
  install::ShowSurfaceDetails(GetEdit(report::kResultLogId), directDraw_, surfaces_.At(index),
                              combo->At(index));
  UpdateControls();
}

void BenchmarkDialog::OnCommand(int id, int notification) {
  if (notification == ui::BN_CLICKED) {
    switch (id) {
      case kRadioAllTypes:
        selectionMode_ = kAllTypes;
        return;
      case kRadioSelectedTypes:
        selectionMode_ = kSelectedTypes;
        return;
      case kRadioActiveType:
        selectionMode_ = kActiveType;
        return;
      case kStartButton:
        Start();
        return;
      case kDetailsButton:
        ShowDetails();
        return;
      case kOptionsButton: {
        options::OptionsDialog dialog;
        dialog.DoModal();
        return;
      }
      case report::kSaveButtonId:
        report::SaveResultLog(GetEdit(report::kResultLogId));
        return;
      case report::kPrintButtonId:
        report::PrintResultLog(GetEdit(report::kResultLogId));
        return;
      case common::kHelpButton:
        common::ShowHelp(this, ui::HELP_CONTEXT, common::kHelpBenchmarkDialog);
        return;
      default:
        break;
    }
  }
  // Other notifications, and ids not handled above such as IDCANCEL, go to the base dialog.
  ui::Dialog::OnCommand(id, notification);
}

void BenchmarkDialog::OnDestroy() {
  ReleaseDirectDraw();
  common::SaveWindowPosition(*this, kBenchmarkSection);
}

}  // namespace bench
