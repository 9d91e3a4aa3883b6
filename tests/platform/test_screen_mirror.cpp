// The Qt mirror of the test screen: a frameless window for each shown screen window, at its
// place, showing the scan-out picture of its rectangle, gone with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

#include "platform/ui/qt/screen_mirror.h"
#include "platform/window_system.h"
#include "support/adapter_machine.h"

namespace {

std::vector<QWidget*> Mirrors() {
  std::vector<QWidget*> mirrors;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (dynamic_cast<ui::qt::MirrorWindow*>(w) != nullptr && w->isVisible()) mirrors.push_back(w);
  }
  return mirrors;
}

TEST(ScreenMirrorTest, EachShownScreenWindowIsMirroredWithItsScanOutPicture) {
  testsupport::AdapterMachine machine(VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE);
  machine.Select("GENERIC.INI");
  ASSERT_TRUE(platform::RegisterWindowClass({"MIRRORED", 0, 0x00336699, nullptr}));
  ui::qt::ScreenMirror mirror;
  const ddraw::HWND window = platform::CreateScreenWindow(
      "MIRRORED", "shown", platform::WS_POPUP | platform::WS_VISIBLE, 40, 30, 120, 90, 0);
  const ddraw::HWND hidden =
      platform::CreateScreenWindow("MIRRORED", "hidden", platform::WS_POPUP, 0, 0, 50, 50, 0);
  mirror.Sync(true);

  std::vector<QWidget*> mirrors = Mirrors();
  ASSERT_EQ(mirrors.size(), 1u);
  const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
  EXPECT_EQ(mirrors[0]->geometry(), QRect(origin + QPoint(40, 30), QSize(120, 90)));
  EXPECT_TRUE(mirrors[0]->windowFlags() & Qt::FramelessWindowHint);
  const QImage shown = mirrors[0]->grab().toImage();
  EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0x996633u);  // the class background, as RGB
  EXPECT_EQ(shown.pixel(119, 89) & 0xFFFFFF, 0x996633u);

  // Moved: the mirror follows; destroyed: it goes.
  platform::SetScreenWindowPos(window, platform::HWND_TOP, 200, 100, 0, 0, platform::SWP_NOSIZE);
  mirror.Sync(true);
  ASSERT_EQ(Mirrors().size(), 1u);
  EXPECT_EQ(Mirrors()[0]->pos(), origin + QPoint(200, 100));
  platform::DestroyScreenWindow(window);
  platform::DestroyScreenWindow(hidden);
  mirror.Sync(true);
  EXPECT_TRUE(Mirrors().empty());
  platform::UnregisterWindowClass("MIRRORED");
}

}  // namespace
