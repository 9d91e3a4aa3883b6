// The DirectDraw dialog with the Qt backend, off screen: the main dialog's button 1003 opens it,
// and its window shows the whole report when it appears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/main_dialog.h"
#include "common/config_file.h"
#include "common/settings.h"
#include "install/ddraw_dialog.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/ui/qt/qt_backend.h"
#include "support/adapter_machine.h"

namespace {

using ui::qt::QtBackend;

TEST(DirectDrawDialogQt, TheMainDialogsButtonOpensTheReport) {
  // Selects the TAVO.INI adapter profile, so the report is expected to say that TAVO DirectDraw
  // was found.
  testsupport::AdapterMachine machine(VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE);
  machine.Select("TAVO.INI");
  platform::resources::OverrideLanguage(platform::resources::Language::English);
  common::InitSettingsKey("TAVO", "Vidprobe", "2");
  // The registry database is created before any dialog opens and is closed again after DoModal
  // returns.
  ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
  QtBackend backend;
  ui::SetBackend(&backend);

  app::MainDialog main;
  QString report;
  bool opened = false;
  bool shown = false;
  QTimer safety;
  safety.setSingleShot(true);
  // If nothing closes the dialogs within 10 seconds, every dialog above main is ended with -2 and
  // then main itself, so DoModal returns and the expectations fail instead of hanging.
  QObject::connect(&safety, &QTimer::timeout, [&main] {
    while (ui::ActiveDialog() != nullptr && ui::ActiveDialog() != &main)
      ui::ActiveDialog()->EndDialog(-2);
    main.EndDialog(-2);
  });
  safety.start(10000);
  // Runs once the event loop of DoModal is up and the main dialog's controls exist.
  QTimer::singleShot(0, [&] {
    auto* button = qobject_cast<QPushButton*>(QtBackend::WidgetOf(*main.GetControl(1003)));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // The click runs the DirectDraw dialog modally; look at it once it is up.
    QTimer::singleShot(0, [&] {
      ui::Dialog* dialog = ui::ActiveDialog();
      // If no dialog other than main is active, opened stays false and only the safety timer ends
      // main.
      if (dialog == nullptr || dialog == &main) return;
      opened = true;
      auto* log = qobject_cast<QPlainTextEdit*>(QtBackend::WidgetOf(*dialog->GetControl(1012)));
      if (log != nullptr) report = log->toPlainText();
      shown = QtBackend::WindowOf(*dialog)->isVisible();
      dialog->EndDialog(2);
      // Main is ended on a later turn, after the loop of the DirectDraw dialog has returned.
      QTimer::singleShot(0, [&main] { main.EndDialog(2); });
    });
    QTest::mouseClick(button, Qt::LeftButton);
  });
  main.DoModal();
  ui::SetBackend(nullptr);
  platform::registry::CloseDatabase();
  platform::resources::OverrideLanguage(std::nullopt);

  EXPECT_TRUE(opened);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(report.startsWith("----------- TAVO DirectDraw  and MPEG Testing Utility"))
      << report.toStdString();
  EXPECT_TRUE(report.contains("\nTAVO DirectDraw found.\n")) << report.toStdString();
}

}  // namespace
