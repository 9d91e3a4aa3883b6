// The Qt backend at a display scale factor of 2, off screen: the report's screen line and the
// dialogs' stored positions count the screen's device pixels, whatever Qt's own pixels are.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "common/dialog_support.h"
#include "common/settings.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/ui/qt/qt_backend.h"
#include "report/result_log.h"
#include "support/log_dialog.h"
#include "support/temp_dir.h"

namespace {

// Set before the test's main creates the application, which reads it once.
const bool kScaled = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

constexpr int kWaitMs = 5000;

class DisplayScale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kScaled);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->devicePixelRatio(), 2.0);
    platform::resources::OverrideLanguage(platform::resources::Language::English);
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    ui::SetBackend(&backend_);
  }
  void TearDown() override {
    ui::SetBackend(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::resources::OverrideLanguage(std::nullopt);
  }

  // Opens a log dialog modeless and waits until its window shows.
  QDialog* Open(ui::Dialog& dialog) {
    if (!dialog.Create()) return nullptr;
    QDialog* window = ui::qt::QtBackend::WindowOf(dialog);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kWaitMs));
    return window;
  }

  testsupport::TempMachineRoot root_;
  ui::qt::QtBackend backend_;
};

TEST_F(DisplayScale, TheScreenLineShowsTheScreensRealPixels) {
  // Qt lays windows out on half the screen's pixels (the off-screen platform's screen is 800
  // pixels square).
  const QSize logical = QGuiApplication::primaryScreen()->geometry().size();
  const ui::ScreenInfo screen = ui::Screen();
  EXPECT_EQ(screen.width, 2 * logical.width());
  EXPECT_EQ(screen.height, 2 * logical.height());

  testsupport::LogDialog::text.clear();
  testsupport::LogDialog dialog;
  ASSERT_NE(Open(dialog), nullptr);
  ui::EditBox* log = dialog.GetEdit(report::kResultLogId);
  report::WriteResultHeader(log);
  EXPECT_EQ(log->Line(1, 200), "Screen resolution: " + std::to_string(2 * logical.width()) + " x " +
                                   std::to_string(2 * logical.height()) + ", color depth: " +
                                   std::to_string(screen.bitsPerPixel) + " bits.");
  dialog.DestroyWindow();
}

TEST_F(DisplayScale, AStoredPositionPutsTheWindowBackWhereItWas) {
  testsupport::LogDialog first;
  QDialog* window = Open(first);
  ASSERT_NE(window, nullptr);
  // The user moves the window: the model has it at twice Qt's coordinates.
  window->move(30, 25);
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.WindowRect().left == 60; }, kWaitMs));
  EXPECT_EQ(first.WindowRect().top, 50);
  // A control's place on the screen, where the test screen's windows go, is in the same pixels.
  QWidget* log = ui::qt::QtBackend::WidgetOf(*first.GetControl(report::kResultLogId));
  const QPoint corner = log->mapToGlobal(QPoint(0, 0));
  const ui::Rect place = first.GetControl(report::kResultLogId)->ScreenRect();
  EXPECT_EQ(place, (ui::Rect{2 * corner.x(), 2 * corner.y(), 2 * (corner.x() + log->width()),
                             2 * (corner.y() + log->height())}));
  common::SaveWindowPosition(first, "LOG");
  first.DestroyWindow();

  testsupport::LogDialog second;
  QDialog* again = Open(second);
  ASSERT_NE(again, nullptr);
  common::RestoreWindowPosition(second, "LOG");
  EXPECT_EQ(second.WindowRect().left, 60);
  EXPECT_EQ(second.WindowRect().top, 50);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return again->frameGeometry().topLeft() == QPoint(30, 25); }, kWaitMs))
      << again->frameGeometry().x() << "," << again->frameGeometry().y();

  // A position beyond the screen's right edge comes back onto it, in device pixels: the window
  // then lies on the screen.
  common::SaveWindowPosition("LOG", common::WindowRect{5000, 10, 5010, 20});
  common::RestoreWindowPosition(second, "LOG");
  EXPECT_EQ(second.WindowRect().right, ui::Screen().width);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return again->frameGeometry().x() == second.WindowRect().left / 2; }, kWaitMs));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(again->frameGeometry()))
      << again->frameGeometry().x() << " " << again->frameGeometry().width();
  second.DestroyWindow();
}

}  // namespace
