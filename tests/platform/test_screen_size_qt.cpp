// The screen's size as the Qt backend tells the program, at a scale factor where Qt's logical
// size does not scale back to the real one: the off-screen platform's 800 pixels are 266.67
// logical pixels at factor 3, which Qt rounds to 267, and 267 x 3 would be 801.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/qt/qt_backend.h"

namespace {

// Set before the test's main creates the application, which reads it once.
const bool kScaled = setenv("QT_SCALE_FACTOR", "3", 1) == 0;

TEST(ScreenSize, IsTheScreensOwnSizeAtAFractionalLogicalSize) {
  ASSERT_TRUE(kScaled);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->devicePixelRatio(), 3.0);
  ASSERT_EQ(screen->geometry().width() * 3, 801) << "the platform's screen is no longer 800 wide";
  ui::qt::QtBackend backend;
  const ui::ScreenInfo info = backend.Screen();
  EXPECT_EQ(info.width, 800);
  EXPECT_EQ(info.height, 800);
}

}  // namespace
