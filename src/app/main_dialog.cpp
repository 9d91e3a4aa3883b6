#include "app/main_dialog.h"

#include "app/startup.h"
#include "app/switches.h"
#include "bench/benchmark_dialog.h"
#include "common/dialog_support.h"
#include "common/help_contexts.h"
#include "engine/test_engine.h"
#include "install/ddraw_dialog.h"
#include "options/options_dialog.h"
#include "platform/mci.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "report/result_codes.h"

namespace app {
namespace {

constexpr char kAppIcon[] = "APPICON";
constexpr char kSettingsSection[] = "";  // the settings key itself

// The activities open their dialogs as those dialogs are built; until then their buttons are
// disabled.
constexpr int kActivities[] = {kButtonMpeg};

}  // namespace

MainDialog::MainDialog() : ui::Dialog("102") {}

bool MainDialog::OnInitDialog() {
  std::string about = platform::resources::LoadString(strings::kAboutMenuText, 80);
  if (!about.empty()) AppendSystemMenuItem(kCommandAbout, about);
  SetIcon(kAppIcon);

  // Without a running engine the dialog stays usable, without icons, tooltips or its position.
  if (!report::ReportResultInBox(engine::InitTestEngine(handle(), Switches()), 0)) {
    DisableActivities();
    return false;
  }

  common::SetButtonIcons(*this, {kButtonInstallationTest, kButtonBenchmark, kButtonMpeg,
                                 kButtonOptions, common::kHelpButton, ui::IDCANCEL});
  common::AddTooltips(*this, {{kButtonInstallationTest, strings::kTipInstallationTest},
                              {kButtonBenchmark, strings::kTipBenchmark},
                              {kButtonMpeg, strings::kTipMpeg},
                              {kButtonOptions, strings::kTipOptions},
                              {ui::IDCANCEL, strings::kTipExit},
                              {common::kHelpButton, strings::kTipHelp}});
  common::RestoreWindowPosition(*this, kSettingsSection);
  DisableActivities();

  // The guided analysis starts with the installation test when there is no DirectDraw at all.
  if (Switches().advice != 0) {
    ddraw::IDirectDraw* directDraw = nullptr;
    if (engine::OpenDirectDraw(&directDraw) == engine::kDirectDrawNotFound) {
      PostCommand(kButtonInstallationTest);
    } else if (directDraw != nullptr) {
      directDraw->Release();
    }
  }
  return true;
}

void MainDialog::DisableActivities() {
  for (int id : kActivities)
    if (ui::Control* button = GetControl(id)) button->Enable(false);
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
  if (notification == ui::BN_CLICKED && id == kButtonOptions) {
    options::OptionsDialog dialog;
    dialog.DoModal();
    return;
  }
  ui::Dialog::OnCommand(id, notification);
}

void MainDialog::OnSysCommand(int id) {
  if (id >= 16 && id <= 31) {
    AboutDialog about;
    about.DoModal();
  }
}

void MainDialog::OnDestroy() {
  common::SaveWindowPosition(*this, kSettingsSection);
  engine::ExitTestEngine();
  common::ShowHelp(this, ui::HELP_QUIT, 0);
}

void RunInstance(std::string_view commandLine) {
  StartUp(commandLine);
  MainDialog dialog;
  dialog.DoModal();
  platform::mci::CloseAll();
}

AboutDialog::AboutDialog() : ui::Dialog("100") {}

bool AboutDialog::OnInitDialog() {
  common::SetButtonIcons(*this, {ui::IDOK});
  return true;
}

}  // namespace app
