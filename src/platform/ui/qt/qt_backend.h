// The Qt 6 Widgets backend: each open dialog is a QDialog with a widget per control, placed at
// the pixels its dialog units give with the dialog font's base units. The program's changes reach
// the widgets through the model's change notices; the user's input goes back into the model
// (UserEdited, UserSelect, SetCheck, SetSelection) and to the dialog as commands.
#pragma once

#include <QEvent>
#include <QFont>
#include <QLocale>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/ui.h"

class QDialog;
class QEventLoop;
class QTranslator;
class QWidget;

namespace ui::qt {

class DialogWindow;
class HelpViewer;

// Positions and sizes between the model and Qt. The model counts the screen's device pixels, as
// the display adapter's screen has them, from the primary screen's top left corner; Qt places
// windows in device-independent pixels, of which a display scale factor (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS) makes each cover several device pixels. Everything the backend hands
// between the two crosses here, at the primary screen's ratio.
qreal DevicePixelRatio();
int ToDevice(int logical);
int ToLogical(int device);
QPoint ToDevicePoint(QPoint logical);  // a global position
QPoint ToLogicalPoint(QPoint device);

class QtBackend : public ui::Backend {
 public:
  // Needs the QApplication; installs an application event filter until destroyed. In German
  // (platform::resources::CurrentLanguage) it also installs Qt's own German texts, so that the
  // file chooser, the print dialog and the standard buttons speak the program's language.
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // In device pixels, for the model.
  BaseUnits DialogBaseUnits(const DialogTemplate& t) override;
  // In Qt's pixels: what the windows lay their widgets out with.
  BaseUnits LogicalBaseUnits(const DialogTemplate& t);
  ScreenInfo Screen() override;
  void DialogOpened(Dialog& dialog) override;
  void DialogClosed(Dialog& dialog) override;
  void DialogChanged(Dialog& dialog) override;
  void BringToTop(Dialog& dialog) override;
  void ControlChanged(Control& control) override;
  bool ControlScreenRect(const Control& control, Rect* rect) override;
  void FocusControl(Control& control) override;
  void RunModalLoop(Dialog& dialog) override;
  void MessagePosted() override;
  void ProcessPendingEvents() override;
  void DiscardKeyboardInput() override;
  void KeepResponsive() override;
  bool IsKeyDown(int virtualKey) override;
  void SetWaitCursor(bool on) override;
  int MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                 unsigned style) override;
  bool ChooseFile(Dialog* owner, const FileChooser& request, std::string* path) override;
  bool Help(Dialog* owner, std::string_view helpFile, uint32_t command, uint32_t data) override;
  // QPrintDialog: CUPS printers and PDF files (printing.cpp).
  bool PrintDialog(Dialog* owner, uint32_t flags, std::unique_ptr<PrinterDC>* dc) override;

  // The window of an open dialog and the widget of one of its controls; nullptr when closed.
  static QDialog* WindowOf(const Dialog& dialog);
  static QWidget* WidgetOf(const Control& control);
  // The font a template's dialog is shown in.
  static QFont DialogFont(const DialogTemplate& t);
  // The modality of a modal window of the program's that belongs to owner (the window it is kept
  // above; nullptr for none). Window-modal blocks the owner and every window related to it, which
  // is all of the program's dialogs, and leaves unrelated windows such as the help viewer usable.
  // Without an owner while dialogs are open, only application-modal blocks them.
  static Qt::WindowModality ModalityFor(const QWidget* owner);

  // Brings the active dialog's window (and the windows below it) to the front.
  void RaiseActiveDialog();
  // Ends the modal loops of the dialogs that are ending; called after every call into the model.
  void EndFinishedLoops();
  // The help viewer's window while it is open (tests).
  QDialog* helpWindow() const;

  // The backend installed now, when it is this one.
  static QtBackend* Current();

 private:
  class InputFilter;
  friend class InputFilter;

  void RunPosted();
  void PumpHeldInput();
  void ReleaseHeldInput();
  bool Filter(QObject* receiver, QEvent* event);

  struct Loop {
    Dialog* dialog;
    QEventLoop* loop;
  };
  std::vector<Loop> loops_;
  std::unique_ptr<QObject> context_;  // owns queued calls and timers
  std::unique_ptr<InputFilter> filter_;
  bool postScheduled_ = false;
  bool postDeferred_ = false;  // posted messages that came while input was held
  // Input held back while IsKeyDown looks at the keyboard in the middle of a long operation; it
  // is delivered when the event loop is idle again, or dropped by DiscardKeyboardInput.
  bool holding_ = false;
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::vector<Held> held_;
  qint64 lastPump_ = -1;
  QSet<int> keysDown_;
  // Keys that went down while the input was held: IsKeyDown reports each once even when it was
  // let go before the program looked (a short press between two looks is not lost).
  QSet<int> pressedWhileHeld_;
  std::map<std::pair<QString, int>, BaseUnits> baseUnits_;
  std::unique_ptr<QTranslator> translator_;
  QPointer<HelpViewer> help_;
  QLocale previousLocale_;
};

}  // namespace ui::qt
