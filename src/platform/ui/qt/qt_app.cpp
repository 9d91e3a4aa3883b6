#include "platform/ui/qt/qt_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/screen_mirror.h"
#include "platform/ui/qt/single_instance.h"

namespace ui::qt {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool HasDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

int RunQtApplication(int& argc, char** argv, const std::function<int()>& program) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vidprobe"));
  // The installed desktop entry is named by the application id; the window system finds the
  // icon and name of the windows through it.
  QGuiApplication::setDesktopFileName(QStringLiteral(VIDPROBE_APP_ID));
  int result = 1;
  {
    QtBackend backend;
    ScreenMirror mirror;
    SetBackend(&backend);
    try {
      result = program();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vidprobe: %s\n", e.what());
    }
    SetBackend(nullptr);
  }
  StopListening();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result;
}

}  // namespace ui::qt
