// The prompts of the Qt backend: message boxes, file and folder choosers, the help viewer.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/ui/qt/dialog_window.h"
#include "platform/ui/qt/help_viewer.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_text.h"

namespace ui::qt {
namespace {

// Picks between the English and German texts of the button labels and the help complaints.
bool German() {
  return platform::resources::CurrentLanguage() == platform::resources::Language::German;
}

// The owner's window if it has one, otherwise the active dialog's window, otherwise null, which
// leaves the prompt without a parent.
QWidget* OwnerWindow(Dialog* owner) {
  if (owner != nullptr) {
    if (QDialog* window = QtBackend::WindowOf(*owner)) return window;
  }
  if (Dialog* active = ActiveDialog()) return QtBackend::WindowOf(*active);
  return nullptr;
}

// Links a result id to the Qt role that places its button and to the button's label in each
// language; a "&" marks the mnemonic letter.
struct BoxButton {
  int result;
  QMessageBox::ButtonRole role;
  const char* english;
  const char* german;
};

// An answer of MessageBoxButtons that has no entry here gets no button.
constexpr BoxButton kBoxButtons[] = {
    {platform::kIdOk, QMessageBox::AcceptRole, "OK", "OK"},
    {platform::kIdCancel, QMessageBox::RejectRole, "Cancel", "Abbrechen"},
    {platform::kIdAbort, QMessageBox::RejectRole, "&Abort", "&Abbrechen"},
    {platform::kIdRetry, QMessageBox::AcceptRole, "&Retry", "&Wiederholen"},
    {platform::kIdIgnore, QMessageBox::AcceptRole, "&Ignore", "&Ignorieren"},
    {platform::kIdYes, QMessageBox::YesRole, "&Yes", "&Ja"},
    {platform::kIdNo, QMessageBox::NoRole, "&No", "&Nein"},
    {platform::kIdTryAgain, QMessageBox::AcceptRole, "&Try Again", "&Wiederholen"},
    {platform::kIdContinue, QMessageBox::AcceptRole, "&Continue", "&Weiter"},
};

// The buttons of each button style, in their order.
std::vector<BoxButton> ButtonsOf(unsigned style) {
  // The buttons follow the order of MessageBoxButtons, not the order of the table.
  std::vector<BoxButton> buttons;
  for (int answer : platform::MessageBoxButtons(style))
    for (const BoxButton& button : kBoxButtons)
      if (button.result == answer) buttons.push_back(button);
  return buttons;
}

QMessageBox::Icon IconOf(unsigned style) {
  // Bits 4 to 7 of the style pick the icon; style 0x34 masks to 0x30 and gives Warning, and any
  // unlisted value gives no icon.
  switch (style & 0xF0) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// A pattern of the program's ("*.*", "*.txt;*.log") as Qt's: "*.*" means every file, several
// are separated by blanks; with eitherCase, letters match either case. A save chooser keeps the
// letters as they are: when the user picks another filter, Qt gives the typed name the new
// pattern's extension, which must be a real one ("txt", not "[tT][xX][tT]").
QString QtPatterns(const std::string& patterns, bool eitherCase) {
  // Example with eitherCase: "*.TXT;*.*" splits into "*.TXT" and "*.*" and becomes "*.[tT][xX][tT]
  // *". Empty pieces between semicolons are skipped, and blanks around each piece are trimmed.
  QStringList out;
  for (const QString& pattern : FromAnsi(patterns).split(QChar(u';'), Qt::SkipEmptyParts)) {
    QString trimmed = pattern.trimmed();
    if (trimmed == QStringLiteral("*.*") || trimmed == QStringLiteral("*")) {
      out << QStringLiteral("*");
      continue;
    }
    QString any;
    for (QChar c : trimmed) {
      // A letter whose lower and upper forms are the same is copied unchanged.
      if (eitherCase && c.isLetter() && c.toLower() != c.toUpper()) {
        any += QStringLiteral("[") + c.toLower() + c.toUpper() + QStringLiteral("]");
      } else {
        any += c;
      }
    }
    out << any;
  }
  return out.join(QChar(u' '));
}

QString FilterText(const FileFilter& filter, bool eitherCase) {
  // The name may carry its patterns for the reader already ("Text (*.txt)"): Qt reads the last
  // parentheses as the patterns, and the name before them is shown.
  return FromAnsi(filter.name) + QStringLiteral(" (") + QtPatterns(filter.pattern, eitherCase) +
         QStringLiteral(")");
}

}  // namespace

int QtBackend::MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                          unsigned style) {
  QString body = FromAnsi(text);
  // Turns CR LF into LF first and any lone CR after that; the other order would make each CR LF
  // two line breaks.
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  body.replace(QChar(u'\r'), QChar(u'\n'));
  QMessageBox box(IconOf(style), FromAnsi(caption), body, QMessageBox::NoButton,
                  OwnerWindow(owner));
  // Plain text, so markup-like characters in the message are shown as typed.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(ModalityFor(box.parentWidget()));
  std::vector<BoxButton> buttons = ButtonsOf(style);
  std::vector<std::pair<QAbstractButton*, int>> results;
  for (const BoxButton& b : buttons) {
    QPushButton* button = box.addButton(QString::fromUtf8(German() ? b.german : b.english), b.role);
    results.emplace_back(button, b.result);
    // Escape gives Cancel when that button is present; a box with a single button lets Escape
    // press that button.
    if (b.result == platform::kIdCancel || (buttons.size() == 1)) box.setEscapeButton(button);
  }
  // Bits 8 and 9 of the style give the index of the default button: 0x100 makes the second button
  // the default. An index past the last button leaves Qt's own choice in place.
  size_t defaultIndex = (style >> 8) & 0x3;
  if (defaultIndex < results.size())
    box.setDefaultButton(static_cast<QPushButton*>(results[defaultIndex].first));
  box.exec();
  EndFinishedLoops();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, result] : results)
    if (button == clicked) return result;
  // Closed without a button: what Escape would give, else the first button.
  for (const auto& [button, result] : results)
    if (result == platform::kIdCancel) return result;
  return results.front().second;
}

// Returns false and leaves path untouched when the user cancels. Otherwise path gets the chosen
// file or folder in the program's single-byte encoding.
bool QtBackend::ChooseFile(Dialog* owner, const FileChooser& request, std::string* path) {
  QFileDialog chooser(OwnerWindow(owner), FromAnsi(request.title));
  chooser.setWindowModality(ModalityFor(chooser.parentWidget()));
  // The starting path is turned into the operating system's form before Qt sees it.
  QString initial =
      request.path.empty() ? QString() : QString::fromStdString(platform::OsPath(request.path));
  if (request.folder) {
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (!initial.isEmpty()) chooser.setDirectory(initial);
  } else {
    chooser.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The file must already exist only when an open chooser asks for that; a save chooser accepts
    // any name.
    chooser.setFileMode(request.open && request.mustExist ? QFileDialog::ExistingFile
                                                          : QFileDialog::AnyFile);
    if (!request.open)
      chooser.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    QStringList filters;
    // Open choosers match the patterns in either case; save choosers keep the patterns as written.
    // Filters are added one per request filter, in order, so an index into filters is also an
    // index into request.filters.
    for (const FileFilter& filter : request.filters) filters << FilterText(filter, request.open);
    if (!filters.isEmpty()) {
      chooser.setNameFilters(filters);
      chooser.setOption(QFileDialog::HideNameFilterDetails);
      // A name typed without an extension gets the chosen filter's, before the dialog asks
      // whether to replace a file of that name.
      auto suffixOf = [&request, filters](const QString& chosen) {
        // A filter text that is not in the list gives no default suffix.
        qsizetype index = filters.indexOf(chosen);
        return index < 0 ? QString() : FromAnsi(DefaultExtension(request.filters[index]));
      };
      chooser.setDefaultSuffix(suffixOf(filters.front()));
      QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser,
                       [&chooser, suffixOf](const QString& chosen) {
                         chooser.setDefaultSuffix(suffixOf(chosen));
                       });
    }
    if (!initial.isEmpty()) {
      QFileInfo info(initial);
      // An existing folder becomes the starting directory; any other path is preselected as the
      // file name.
      if (info.isDir())
        chooser.setDirectory(initial);
      else
        chooser.selectFile(initial);
    }
  }
  bool accepted = chooser.exec() == QDialog::Accepted;
  EndFinishedLoops();
  if (!accepted || chooser.selectedFiles().isEmpty()) return false;
  // The file system's names are UTF-8; the program's are single-byte.
  *path = platform::Utf8ToAnsi(chooser.selectedFiles().front().toStdString());
  // Only a save chooser gets the selected filter's extension added here, and only when the
  // selected filter's index is within request.filters.
  const qsizetype filter = chooser.nameFilters().indexOf(chooser.selectedNameFilter());
  if (!request.open && !request.folder && filter >= 0 &&
      filter < static_cast<qsizetype>(request.filters.size()))
    *path = WithDefaultExtension(*path, request.filters[filter]);
  return true;
}

// Handles only HELP_QUIT and HELP_CONTEXT; any other command returns false and shows nothing.
bool QtBackend::Help(Dialog* owner, std::string_view helpFile, uint32_t command, uint32_t data) {
  if (command == HELP_QUIT) {
    // Quitting when there is no viewer still succeeds.
    if (!help_.isNull()) help_->close();
    return true;
  }
  if (command != HELP_CONTEXT) return false;
  // Shows a critical box in the current language, owned like the other prompts, and returns false
  // so that each failure can return its result directly.
  auto complain = [&](const QString& english, const QString& german) {
    QMessageBox box(QMessageBox::Critical,
                    German() ? QStringLiteral("Hilfe") : QStringLiteral("Help"),
                    German() ? german : english, QMessageBox::Ok, OwnerWindow(owner));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(ModalityFor(box.parentWidget()));
    box.exec();
    EndFinishedLoops();
    return false;
  };
  std::string file(helpFile);
  QString shownName = FromAnsi(helpFile);
  // The viewer is reused, and the file is loaded again only when there is no viewer or it shows a
  // different path; a failed load leaves the current viewer as it was.
  if (help_.isNull() || help_->path() != file) {
    std::string error;
    std::optional<HelpFile> loaded = LoadHelpFile(file, &error);
    if (!loaded) {
      return complain(QStringLiteral("The help file %1 cannot be opened.\n%2")
                          .arg(shownName, QString::fromStdString(error)),
                      QStringLiteral("Die Hilfedatei %1 kann nicht geöffnet werden.\n%2")
                          .arg(shownName, QString::fromStdString(error)));
    }
    if (help_.isNull()) help_ = new HelpViewer;
    help_->SetFile(file, std::move(*loaded));
  }
  // The viewer's file is looked up by the context number before anything is shown, so an unknown
  // context only brings up the complaint.
  if (help_->file().Find(data) == nullptr) {
    return complain(
        QStringLiteral("The help file %1 has no topic for context %2.").arg(shownName).arg(data),
        QStringLiteral("Die Hilfedatei %1 enthält kein Thema zur Kontextnummer %2.")
            .arg(shownName)
            .arg(data));
  }
  help_->ShowTopic(data);
  // Brings the viewer forward relative to the owner's window, or the active dialog's window when
  // there is no owner.
  help_->Present(OwnerWindow(owner));
  return true;
}

}  // namespace ui::qt
