// render-dialogs: draws every compiled-in dialog template, in English and German, through the Qt
// backend and writes each to <outdir>/<name>.<en|de>.png. Icon buttons show their icons and the
// window icon is the application's, as the program's dialogs set them up.
//
//   render-dialogs [--display] [OUTDIR] [NAME...]
//
// Without --display the pictures are drawn off screen (QT_QPA_PLATFORM=offscreen), so they are
// the same on every machine with the same fonts.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_resources.h"

namespace {

using platform::resources::Language;

bool Render(const std::string& name, const QString& path) {
  ui::Dialog dialog(name);
  if (!dialog.Create()) return false;
  dialog.SetIcon("APPICON");
  for (const auto& control : dialog.controls()) {
    auto* button = dynamic_cast<ui::Button*>(control.get());
    bool push = control->kind() == ui::ControlKind::PushButton ||
                control->kind() == ui::ControlKind::DefPushButton;
    if (button != nullptr && push && ui::FindIcon(button->text())) button->SetIcon();
  }
  dialog.ActivateTooltips(true);
  QApplication::processEvents();
  QDialog* window = ui::qt::QtBackend::WindowOf(dialog);
  // No focus frame or caret in the picture.
  if (window != nullptr && window->focusWidget() != nullptr) window->focusWidget()->clearFocus();
  QApplication::processEvents();
  bool ok = window != nullptr && window->grab().toImage().save(path, "PNG");
  dialog.DestroyWindow();
  QApplication::processEvents();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool display = argc > 1 && std::string(argv[1]) == "--display";
  if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  args.removeAll(QStringLiteral("--display"));
  QString outdir = args.isEmpty() ? QStringLiteral(".") : args.takeFirst();
  if (!QDir().mkpath(outdir)) {
    std::fprintf(stderr, "render-dialogs: cannot create %s\n", qPrintable(outdir));
    return 1;
  }
  std::vector<std::string> names;
  for (const QString& arg : args) names.push_back(arg.toStdString());
  if (names.empty()) names = ui::DialogTemplateNames();

  ui::qt::QtBackend backend;
  ui::SetBackend(&backend);
  int failures = 0;
  for (auto [language, suffix] : {std::pair{Language::English, "en"}, {Language::German, "de"}}) {
    platform::resources::OverrideLanguage(language);
    for (const std::string& name : names) {
      QString path = QDir(outdir).filePath(QString::fromStdString(name) + QChar(u'.') +
                                           QLatin1String(suffix) + QStringLiteral(".png"));
      if (Render(name, path)) {
        std::printf("%s\n", qPrintable(path));
      } else {
        std::fprintf(stderr, "render-dialogs: %s (%s) could not be drawn\n", name.c_str(), suffix);
        ++failures;
      }
    }
  }
  platform::resources::OverrideLanguage(std::nullopt);
  ui::SetBackend(nullptr);
  return failures == 0 ? 0 : 1;
}
