/*
 * Runs the main dialog. On init it adds an About entry to the window menu and starts the test
 * engine, and only when that start is accepted does it set icons, tooltips and the saved position
 * and possibly begin the guided analysis by posting a button command. Button clicks open the
 * installation test, benchmark, MPEG and options dialogs modally. On destruction it saves the
 * position, stops the engine and closes help. RunInstance wraps this between StartUp with MCI
 * routing and the closing of every MCI device.
 */
#include "app/main_dialog.h"

#include "app/startup.h"
#include "app/switches.h"
#include "bench/benchmark_dialog.h"
#include "common/dialog_support.h"
#include "common/help_contexts.h"
#include "engine/test_engine.h"
#include "install/ddraw_dialog.h"
#include "mpeg/mpeg_dialog.h"
#include "options/options_dialog.h"
#include "platform/mci.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "report/result_codes.h"

namespace app {
namespace {

constexpr char kAppIcon[] = "APPICON";
constexpr char kSettingsSection[] = "";  // the settings key itself
// The guided analysis's question is read into 150 characters.
constexpr size_t kAdviceQuestionBuffer = 150;

}  // namespace

MainDialog::MainDialog() : ui::Dialog("102") {}

bool MainDialog::OnInitDialog() {
  // The About text is loaded into at most 80 characters; when it is empty, no menu entry is added.
  std::string about = platform::resources::LoadString(strings::kAboutMenuText, 80);
  if (!about.empty()) AppendSystemMenuItem(kCommandAbout, about);
  SetIcon(kAppIcon);

  // Without a running engine the dialog stays usable, without icons, tooltips or its position.
  if (!report::ReportResultInBox(engine::InitTestEngine(handle(), Switches()), 0)) return false;

  // Icons and tooltips cover the same six controls, help and cancel included.
  common::SetButtonIcons(*this, {kButtonInstallationTest, kButtonBenchmark, kButtonMpeg,
                                 kButtonOptions, common::kHelpButton, ui::IDCANCEL});
  common::AddTooltips(*this, {{kButtonInstallationTest, strings::kTipInstallationTest},
                              {kButtonBenchmark, strings::kTipBenchmark},
                              {kButtonMpeg, strings::kTipMpeg},
                              {kButtonOptions, strings::kTipOptions},
                              {ui::IDCANCEL, strings::kTipExit},
                              {common::kHelpButton, strings::kTipHelp}});
  common::RestoreWindowPosition(*this, kSettingsSection);

  // The guided analysis: the installation test when there is no DirectDraw at all, otherwise,
  // when the user agrees, the MPEG dialog's analysis.
  if (Switches().advice != 0) {
    ddraw::IDirectDraw* directDraw = nullptr;
    // Only the "not found" result posts the installation test; any other result goes on to the
    // question, and an interface that was opened is released at once.
    if (engine::OpenDirectDraw(&directDraw) == engine::kDirectDrawNotFound) {
      PostCommand(kButtonInstallationTest);
    } else {
      if (directDraw != nullptr) directDraw->Release();
      const std::string question =
          platform::resources::LoadString(strings::kAdviceQuestion, kAdviceQuestionBuffer);
      // On Cancel the advice switch is cleared, so the MPEG button later behaves as without
      // /advice and does not end the program.
      if (ui::MessageBox(this, question, common::ApplicationTitle(), platform::kMbOkCancel) ==
          ui::IDOK) {
        PostCommand(kButtonMpeg);
      } else {
        Switches().advice = 0;
      }
    }
  }
  return true;
}

void MainDialog::OnCommand(int id, int notification) {
  if (notification == ui::BN_CLICKED && id == common::kHelpButton) {
    common::ShowHelp(this, ui::HELP_CONTEXT, common::kHelpMainDialog);
    return;
  }
  if (notification == ui::BN_CLICKED && id == kButtonInstallationTest) {
    install::DDrawTestDialog dialog;
    dialog.DoModal();
    return;
  }
  if (notification == ui::BN_CLICKED && id == kButtonBenchmark) {
    bench::BenchmarkDialog dialog;
    dialog.DoModal();
    return;
  }
  if (notification == ui::BN_CLICKED && id == kButtonMpeg) {
    {
      mpeg::MpegDialog dialog(Switches().advice != 0);
      dialog.DoModal();
    }
    // The guided analysis ends the program when its MPEG dialog has closed.
    if (Switches().advice != 0) PostCommand(ui::IDCANCEL);
    return;
  }
  if (notification == ui::BN_CLICKED && id == kButtonOptions) {
    options::OptionsDialog dialog;
    dialog.DoModal();
    return;
  }
  ui::Dialog::OnCommand(id, notification);
}

void MainDialog::OnSysCommand(int id) {
  // Ids 16 through 31 all open the About dialog, kCommandAbout among them; other system commands
  // get no handling here.
  if (id >= 16 && id <= 31) {
    AboutDialog about;
    about.DoModal();
  }
}

// The position is saved first, then the engine stops, then help is closed.
void MainDialog::OnDestroy() {
  common::SaveWindowPosition(*this, kSettingsSection);
  engine::ExitTestEngine();
  common::ShowHelp(this, ui::HELP_QUIT, 0);
}

// platform::mci::CloseAll runs once the main dialog's modal loop has returned.
void RunInstance(std::string_view commandLine) {
  StartUp(commandLine);
  common::RouteMciNotificationsToDialogs();
  MainDialog dialog;
  dialog.DoModal();
  platform::mci::CloseAll();
}

AboutDialog::AboutDialog() : ui::Dialog("100") {}

// Only the OK button gets an icon.
bool AboutDialog::OnInitDialog() {
  common::SetButtonIcons(*this, {ui::IDOK});
  return true;
}

}  // namespace app
