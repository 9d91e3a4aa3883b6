/*
 * Keeps a Qt GUI application running on the offscreen platform so that windowless runs can use Qt.
 * Ensure builds one only when no Qt application exists yet. Before that, it installs a handler
 * that drops debug, info and warning notices and prints the rest to standard error.
 */
#include "platform/ui/qt/offscreen_app.h"

#include <QGuiApplication>
#include <cstdio>

namespace ui::qt {

// Qt keeps argc and argv for the application's whole life, so they live in the same object as the
// application.
struct OffscreenApplication::Application {
  int argc = 3;
  char name[9] = "vidprobe";
  char option[10] = "-platform";
  char platform[10] = "offscreen";
  char* argv[4] = {name, option, platform, nullptr};
  std::unique_ptr<QGuiApplication> app;
};

OffscreenApplication::OffscreenApplication() = default;

OffscreenApplication::~OffscreenApplication() = default;

namespace {

void QuietQtNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

void OffscreenApplication::Ensure() {
  if (QCoreApplication::instance() != nullptr) return;
  qInstallMessageHandler(QuietQtNotices);
  application_ = std::make_unique<Application>();
  application_->app = std::make_unique<QGuiApplication>(application_->argc, application_->argv);
}

}  // namespace ui::qt
