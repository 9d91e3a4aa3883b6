/*
 * Sets up and runs the MPEG dialog. OnInitDialog opens DirectDraw and builds the surface list,
 * keeps only the types the decoder can use, fills the combo box and runs the decoder's
 * installation checks. The outcome is mpegReady_, which gates loading the driver and the Test
 * button. Button clicks go to the analysis, the playback functions, the save and print functions
 * and the options dialog. The MCI notification that ends playback arrives through
 * PreTranslateMessage. Close stops playback and unloads the driver before the dialog ends, and
 * OnDestroy writes the settings back in one batch.
 */
#include "mpeg/mpeg_dialog.h"

#include <array>

#include "common/config_file.h"
#include "common/decoder_key.h"
#include "common/dialog_support.h"
#include "common/help_contexts.h"
#include "common/settings.h"
#include "engine/test_engine.h"
#include "install/installation_check.h"
#include "mpeg/mpeg_driver.h"
#include "mpeg/playback_test.h"
#include "options/options_dialog.h"
#include "platform/mci.h"
#include "platform/string_ids.h"
#include "report/result_codes.h"
#include "report/result_log.h"
#include "report/save_print.h"

namespace mpeg {
namespace {

// A description is read into 80 characters.
constexpr size_t kDescriptionBuffer = 80;

}  // namespace

// The configuration file is read once per call. Each type is looked up by its type name in the
// MPEG formats section, with 0 when the entry is absent, so a type without an entry is removed
// just like one whose value is 0.
void FilterMpegSurfaces(engine::SurfaceList& list) {
  const platform::profile::Snapshot config = common::ReadConfigFile();
  list.RemoveIf([&config](const ddraw::DDSURFACEDESC& desc) {
    const std::string name = engine::SurfaceTypeName(desc);
    return name.empty() || config.GetInt(common::ini::kMpegFormats, name, 0) == 0;
  });
}

// In advice mode, OnInitDialog posts the analysis command and AnalysisDone posts IDCANCEL, so the
// dialog runs the analysis and closes on its own.
MpegDialog::MpegDialog(bool advice) : ui::Dialog("142"), advice_(advice) {}

MpegDialog::~MpegDialog() = default;

ui::EditBox* MpegDialog::Log() {
  return GetEdit(report::kResultLogId);
}

// A missing combo box counts as no selection.
int MpegDialog::Selection() {
  const ui::ListControl* combo = GetList(kSurfaceCombo);
  return combo != nullptr ? combo->Selection() : -1;
}

int MpegDialog::SurfaceCount() {
  const ui::ListControl* combo = GetList(kSurfaceCombo);
  return combo != nullptr ? combo->Count() : 0;
}

bool MpegDialog::OnInitDialog() {
  common::SetButtonIcons(
      *this, {kTestButton, kAnalysisButton, kSetDefaultButton, report::kSaveButtonId,
              report::kPrintButtonId, kOptionsButton, common::kHelpButton, ui::IDCANCEL});
  inOutputWindow_ = common::ReadInOutputWindow() != 0;
  ui::EditBox* log = Log();
  report::WriteResultHeader(log);

  ddraw::IDirectDraw* directDraw = nullptr;
  const int state = engine::OpenDirectDraw(&directDraw, log);
  report::AppendLogString(log, engine::DirectDrawStateMessage(state), 2);
  if (state != engine::kDirectDrawNotFound) {
    const report::ResultCode built =
        engine::BuildSurfaceList(directDraw, surfaces_, common::ini::kTestFileNames, log);
    report::ReportResultToLog(log, built, 2);
    // The list is filtered and put into the combo box only when building it returned 0; otherwise
    // the combo box is not filled here.
    if (built == 0) {
      FilterMpegSurfaces(surfaces_);
      engine::FillSurfaceCombo(GetList(kSurfaceCombo), surfaces_);
      if (surfaces_.Empty()) report::AppendLogString(log, strings::kNoSurfaceAvailable, 2);
    }
  }
  // Ready needs DirectDraw and at least one usable surface type; a failing installation check
  // below can still clear it.
  mpegReady_ = state != engine::kDirectDrawNotFound && !surfaces_.Empty();
  // The interface is released here because nothing after initialization uses it; the dialog keeps
  // only the surface descriptions.
  if (directDraw != nullptr) directDraw->Release();

  // The decoder's installation: both checks run and report.
  if (install::CheckIniEntries(log, common::ini::kCorvaneEntries) == 0) {
    report::AppendLogText(log, "", 1);
    mpegReady_ = false;
  }
  if (install::CheckInstalledFiles(log, common::ini::kCorvaneFiles) == 0) {
    report::AppendLogText(log, "", 1);
    mpegReady_ = false;
  }
  // driverLoaded_ is set even when loading fails. Close then still calls UnloadMpegDriver, which
  // writes the error level back whether or not a library was loaded.
  if (mpegReady_) {
    mpegReady_ = LoadMpegDriver(log) != 0;
    driverLoaded_ = true;
  }
  UpdateMpegButtons();
  common::RestoreWindowPosition(*this, kMpegSection);

  {
    // The key is scoped so it is closed at the end of the block. Testmode stays 1 while the dialog
    // is open, and OnDestroy writes 0 again.
    common::DecoderKey key;
    defaultSurface_ = key.Surface();
    key.SetTestmode(true);
  }
  common::AddTooltips(*this, {{kSurfaceCombo, strings::kTipSurfaceList},
                              {kAnalysisButton, strings::kTipMpegAnalysis},
                              {kSetDefaultButton, strings::kTipSetDefaultSurface},
                              {kTestButton, strings::kTipTestPlayback},
                              {common::kHelpButton, strings::kTipHelp},
                              {kOptionsButton, strings::kTipOptions},
                              {report::kSaveButtonId, strings::kTipSaveLog},
                              {report::kPrintButtonId, strings::kTipPrintLog},
                              {ui::IDCANCEL, strings::kTipBackToMain}});
  // The command is posted rather than run here, so the analysis starts only after initialization
  // has returned.
  if (advice_) PostCommand(kAnalysisButton);
  return true;
}

void MpegDialog::UpdateMpegButtons() {
  const ui::EditBox* log = Log();
  const bool selected = Selection() >= 0;
  auto enable = [this](int id, bool on) {
    if (ui::Control* control = GetControl(id)) control->Enable(on);
  };
  // Print is offered only when the log holds text. Test needs both readiness and a selection, and
  // its icon switches to STOP while a video plays.
  enable(report::kPrintButtonId, log != nullptr && log->size() > 0);
  if (ui::Button* test = GetButton(kTestButton)) test->SetIcon(playing_ ? "STOP" : "TEST");
  enable(kTestButton, mpegReady_ && selected);
  enable(kSurfaceCombo, selected);
  enable(kSetDefaultButton, selected);
}

void MpegDialog::SetDefaultSurface() {
  const int index = Selection();
  // The index is checked against the list as well as the combo box, because the two are separate
  // containers.
  if (index < 0 || index >= surfaces_.Count()) return;
  const ddraw::DDSURFACEDESC& entry = surfaces_.At(index);
  const std::string description = engine::SurfaceTypeDescription(entry, kDescriptionBuffer);
  // defaultSurface_ changes even when the key cannot be opened below, so OnDestroy still writes
  // the new name.
  defaultSurface_ = engine::SurfaceTypeName(entry).substr(0, kDefaultSurfaceLength);
  common::DecoderKey key;
  if (!key.IsOpen()) return;
  key.SetSurface(defaultSurface_);
  report::AppendLogString(Log(), strings::kDefaultSurfaceSet, 0);
  report::AppendLogText(Log(), description, 2);
}

// The analysis' winner becomes the default and the selection; it reaches the settings only when
// OnDestroy writes them.
void MpegDialog::AdoptWinner(int index, std::string_view typeName) {
  defaultSurface_ = std::string(typeName.substr(0, kDefaultSurfaceLength));
  if (ui::ListControl* combo = GetList(kSurfaceCombo)) combo->Select(index);
}

void MpegDialog::AnalysisDone() {
  UpdateMpegButtons();
  if (advice_) PostCommand(ui::IDCANCEL);
}

void MpegDialog::Close() {
  // Playback is closed before the driver is unloaded, and the driver before the dialog ends.
  ClosePlaybackOnExit(*this);
  if (driverLoaded_) UnloadMpegDriver();
  driverLoaded_ = false;
  EndDialog(ui::IDCANCEL);
}

void MpegDialog::OnCommand(int id, int notification) {
  // A handled click returns without reaching the base class. Any other notification, or an
  // unlisted id, goes on to the base handler.
  if (notification == ui::BN_CLICKED) {
    switch (id) {
      case kAnalysisButton:
        RunSurfaceAnalysis(*this);
        return;
      case kTestButton:
        StartPlaybackTest(*this);
        return;
      case kSetDefaultButton:
        SetDefaultSurface();
        return;
      case report::kSaveButtonId:
        report::SaveResultLog(Log());
        return;
      case report::kPrintButtonId:
        report::PrintResultLog(Log());
        return;
      case kOptionsButton: {
        options::OptionsDialog dialog;
        dialog.DoModal();
        return;
      }
      case common::kHelpButton:
        common::ShowHelp(this, ui::HELP_CONTEXT, common::kHelpMpegDialog);
        return;
      case ui::IDOK:
      case ui::IDCANCEL:
        Close();
        return;
      default:
        break;
    }
  }
  // Every notification from the combo box, such as a selection change, refreshes which buttons are
  // enabled.
  if (id == kSurfaceCombo) UpdateMpegButtons();
  ui::Dialog::OnCommand(id, notification);
}

bool MpegDialog::PreTranslateMessage(const ui::Message& message) {
  // The notification requested by "play mympeg notify" ends playback and is consumed; every other
  // message is passed on.
  if (message.message == platform::mci::MM_MCINOTIFY) return EndPlayback(*this);
  return false;
}

void MpegDialog::OnDestroy() {
  // What the dialog leaves behind, in one write: the decoder's surface and test mode, the
  // in-output-window flag and the window's place.
  common::SettingsBatch batch;
  batch.SetKeyString(common::kDecoderKeyPath, common::decoder::kSurface, defaultSurface_);
  batch.SetKeyInt(common::kDecoderKeyPath, common::decoder::kTestmode, 0);
  batch.SetInt(kMpegSection, common::settings::kInOutputWindow, inOutputWindow_ ? 1 : 0);
  const std::array<uint8_t, 16> position =
      common::WindowPositionBytes(common::DialogWindowRect(*this));
  batch.SetBinary(kMpegSection, common::settings::kWindow, position.data(), position.size());
  batch.Commit();
  // The surface list is emptied only after the batch is written.
  surfaces_.Reset();
}

}  // namespace mpeg
