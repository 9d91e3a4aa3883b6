#include "platform/ui/qt/qt_backend.h"

#include "platform/strings.h"
#include "platform/tasks.h"

#include "platform/ui/qt/qt_app.h"

#include <qpa/qplatformscreen.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "platform/ui/qt/dialog_window.h"
#include "platform/ui/qt/help_viewer.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/window_system.h"

namespace ui::qt {
namespace {

constexpr int kModalPollMs = 50;  // how often a modal loop looks whether its dialog ends
constexpr qint64 kKeyPollMs = 5;  // IsKeyDown asks the window system at most this often

// The fonts that dialog templates name for the window system's own dialog font.
bool IsSystemDialogFont(std::string_view name) {
  for (std::string_view system :
       {"", "MS Sans Serif", "Helv", "MS Shell Dlg", "MS Shell Dlg 2", "System"})
    if (name == system) return true;
  return false;
}

// The virtual key of a Qt key, 0 for keys the program never asks about.
int VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    default:
      return 0;
  }
}

bool IsHeldInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

qint64 Now() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

}  // namespace

qreal DevicePixelRatio() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

int ToDevice(int logical) {
  return qRound(logical * DevicePixelRatio());
}

int ToLogical(int device) {
  return qRound(device / DevicePixelRatio());
}

namespace {

QPoint PrimaryScreenOrigin() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().topLeft() : QPoint();
}

}  // namespace

QPoint ToDevicePoint(QPoint logical) {
  const QPoint inside = logical - PrimaryScreenOrigin();
  return QPoint(ToDevice(inside.x()), ToDevice(inside.y()));
}

QPoint ToLogicalPoint(QPoint device) {
  return PrimaryScreenOrigin() + QPoint(ToLogical(device.x()), ToLogical(device.y()));
}

class QtBackend::InputFilter : public QObject {
 public:
  explicit InputFilter(QtBackend& backend) : backend_(backend) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    return backend_.Filter(watched, event);
  }

 private:
  QtBackend& backend_;
};

namespace {

// Tasks queued by another thread: the user-interface thread's loop runs them next (a queued call
// to the application object may be made from any thread).
void WakeUpForTasks() {
  if (qApp == nullptr) return;
  QMetaObject::invokeMethod(
      qApp,
      [] {
        if (QtBackend* backend = QtBackend::Current()) backend->MessagePosted();
      },
      Qt::QueuedConnection);
}

}  // namespace

namespace {

// Qt's German texts (the standard buttons, the file chooser, the print dialog), from the
// translations Qt is installed with; none when they are not there.
std::unique_ptr<QTranslator> QtGermanTexts() {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  return translator;
}

}  // namespace

QtBackend::QtBackend() : context_(std::make_unique<QObject>()) {
  namespace res = platform::resources;
  if (res::CurrentLanguage() == res::Language::German) {
    // The print dialog's paper measures and numbers follow the language too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    translator_ = QtGermanTexts();
    if (translator_ != nullptr) QCoreApplication::installTranslator(translator_.get());
  }
  platform::tasks::SetWakeUp(&WakeUpForTasks);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  filter_ = std::make_unique<InputFilter>(*this);
  qApp->installEventFilter(filter_.get());
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context_.get(), [this] {
      if (!holding_ && !held_.empty()) ReleaseHeldInput();
    });
  }
}

QtBackend::~QtBackend() {
  platform::tasks::SetWakeUp(nullptr);
  if (qApp != nullptr) qApp->removeEventFilter(filter_.get());
  delete help_.data();
  held_.clear();
  context_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (translator_ != nullptr) QCoreApplication::removeTranslator(translator_.get());
  QLocale::setDefault(previousLocale_);
}

QtBackend* QtBackend::Current() {
  return dynamic_cast<QtBackend*>(CurrentBackend());
}

QFont QtBackend::DialogFont(const DialogTemplate& t) {
  QFont font = QApplication::font();
  if (!IsSystemDialogFont(t.fontName)) font.setFamily(FromAnsi(t.fontName));
  font.setPointSize(t.fontSize > 0 ? t.fontSize : 8);
  return font;
}

BaseUnits QtBackend::DialogBaseUnits(const DialogTemplate& t) {
  const BaseUnits logical = LogicalBaseUnits(t);
  return BaseUnits{ToDevice(logical.x), ToDevice(logical.y)};
}

BaseUnits QtBackend::LogicalBaseUnits(const DialogTemplate& t) {
  auto key = std::make_pair(FromAnsi(t.fontName), t.fontSize);
  auto it = baseUnits_.find(key);
  if (it != baseUnits_.end()) return it->second;
  QFontMetrics metrics(DialogFont(t));
  int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  BaseUnits units{(width + 26) / 52, metrics.height()};
  if (units.x <= 0 || units.y <= 0) units = BaseUnits{};
  baseUnits_[key] = units;
  return units;
}

namespace {
int g_colorDepth = 0;
}  // namespace

void SetColorDepth(int bitsPerPixel) {
  g_colorDepth = bitsPerPixel > 0 ? bitsPerPixel : 0;
}

ScreenInfo QtBackend::Screen() {
  ScreenInfo info;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The platform's own size of the screen: at a fractional scale factor the logical size is
    // rounded, and scaling it back can miss the real size by a pixel (1024 / 1.5 -> 683 -> 1025).
    const QSize size = screen->handle() != nullptr ? screen->handle()->geometry().size()
                                                   : QSize(ToDevice(screen->geometry().width()),
                                                           ToDevice(screen->geometry().height()));
    info.width = size.width();
    info.height = size.height();
    info.bitsPerPixel = g_colorDepth > 0 ? g_colorDepth : screen->depth();
  }
  return info;
}

QDialog* QtBackend::WindowOf(const Dialog& dialog) {
  return DialogWindow::Of(dialog);
}

void QtBackend::FocusControl(Control& control) {
  if (QWidget* widget = WidgetOf(control)) widget->setFocus(Qt::OtherFocusReason);
}

bool QtBackend::ControlScreenRect(const Control& control, Rect* rect) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return false;
  // The screen's pixels, counted from the primary screen's corner as the test screen's are.
  const QPoint origin = ToDevicePoint(widget->mapToGlobal(QPoint(0, 0)));
  *rect = {origin.x(), origin.y(), origin.x() + ToDevice(widget->width()),
           origin.y() + ToDevice(widget->height())};
  return true;
}

QWidget* QtBackend::WidgetOf(const Control& control) {
  DialogWindow* window = DialogWindow::Of(control.dialog());
  return window == nullptr ? nullptr : window->WidgetOf(control);
}

Qt::WindowModality QtBackend::ModalityFor(const QWidget* owner) {
  if (owner != nullptr) return Qt::WindowModal;
  for (Dialog* dialog : OpenDialogs())
    if (DialogWindow::Of(*dialog) != nullptr) return Qt::ApplicationModal;
  return Qt::WindowModal;  // nothing to block but windows of their own
}

QDialog* QtBackend::helpWindow() const {
  return help_.data();
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void QtBackend::DialogOpened(Dialog& dialog) {
  // The window that was active before: a dialog that is not an application window stays above it.
  DialogWindow* below = nullptr;
  for (Dialog* other : OpenDialogs())
    if (other != &dialog && DialogWindow::Of(*other) != nullptr) below = DialogWindow::Of(*other);

  DialogWindow* owner = (dialog.layout().style & kDsAppWindow) ? nullptr : below;
  const Qt::WindowModality modality = ModalityFor(owner);  // before this dialog has a window

  auto* window = new DialogWindow(*this, dialog);
  if (dialog.IsModal()) window->setWindowModality(modality);
  if (owner != nullptr) {
    window->winId();
    owner->winId();
    window->windowHandle()->setTransientParent(owner->windowHandle());
  }
  window->show();
  window->activateWindow();
}

void QtBackend::DialogClosed(Dialog& dialog) {
  DialogWindow* window = DialogWindow::Of(dialog);
  if (window == nullptr) return;
  window->Detach();
  window->hide();
  // Later: the window may be in the middle of one of its own handlers.
  window->deleteLater();
}

void QtBackend::DialogChanged(Dialog& dialog) {
  DialogWindow* window = DialogWindow::Of(dialog);
  if (window != nullptr) window->SyncDialog();
}

void QtBackend::ControlChanged(Control& control) {
  DialogWindow* window = DialogWindow::Of(control.dialog());
  if (window != nullptr && !window->writingModel()) window->SyncControl(control);
}

void QtBackend::BringToTop(Dialog&) {
  // Raising one window would lift it over the dialogs that belong above it.
  RaiseActiveDialog();
}

void QtBackend::RaiseActiveDialog() {
  // Every open window to the front, the active dialog last, so it ends on top with the focus.
  DialogWindow* top = nullptr;
  for (Dialog* dialog : OpenDialogs()) {
    DialogWindow* window = DialogWindow::Of(*dialog);
    if (window == nullptr) continue;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    top = window;
  }
  if (top != nullptr) top->activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Loops and messages

void QtBackend::RunModalLoop(Dialog& dialog) {
  if (dialog.IsEnding()) return;
  QEventLoop loop;
  loops_.push_back({&dialog, &loop});
  // Ending is noticed after each call into the model; the timer catches any other way.
  QTimer poll;
  poll.setInterval(kModalPollMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&dialog, &loop] {
    if (dialog.IsEnding()) loop.quit();
  });
  poll.start();
  if (HasPostedMessages()) MessagePosted();
  loop.exec(QEventLoop::DialogExec);
  loops_.pop_back();
}

void QtBackend::EndFinishedLoops() {
  for (const Loop& loop : loops_)
    if (loop.dialog->IsEnding()) loop.loop->quit();
}

void QtBackend::MessagePosted() {
  if (postScheduled_) return;
  postScheduled_ = true;
  QMetaObject::invokeMethod(
      context_.get(), [this] { RunPosted(); }, Qt::QueuedConnection);
}

void QtBackend::RunPosted() {
  postScheduled_ = false;
  if (holding_) {
    // IsKeyDown is looking at the keyboard inside a long operation; the messages wait for it.
    postDeferred_ = true;
    return;
  }
  ui::RunPostedMessages();
  EndFinishedLoops();
}

void QtBackend::ProcessPendingEvents() {
  ReleaseHeldInput();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EndFinishedLoops();
}

// ---------------------------------------------------------------------------------------------
// The keyboard

bool QtBackend::Filter(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Spontaneous events come from the window system; the ones held back and given again later
    // are not, and were counted when they came.
    if (event->spontaneous() && !(type == QEvent::KeyRelease && key->isAutoRepeat())) {
      if (int vk = VirtualKey(key->key())) {
        if (type == QEvent::KeyPress) {
          keysDown_.insert(vk);
          if (holding_) pressedWhileHeld_.insert(vk);
        } else {
          keysDown_.remove(vk);
        }
      }
    }
  } else if (type == QEvent::ApplicationDeactivate) {
    keysDown_.clear();
  }

  // While a measurement runs, the windows' repaints wait for its end: they would be timed.
  if (type == QEvent::UpdateRequest && platform::ScreenChangesHeld()) {
    held_.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
    return true;
  }

  if (holding_) {
    if (type == QEvent::ShortcutOverride) {
      event->accept();  // no shortcut fires now: the key is held for its widget
      return true;
    }
    if (IsHeldInput(type)) {
      held_.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
      return true;
    }
    return false;
  }

  if (type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(receiver);
    auto* window = widget != nullptr ? dynamic_cast<DialogWindow*>(widget->window()) : nullptr;
    if (window != nullptr && window->model() != nullptr &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
      // Alt with a letter: an entry of the window's system menu; Alt+Space: the menu itself.
      if (key->key() == Qt::Key_Space) {
        window->ShowSystemMenu(window->mapToGlobal(QPoint(0, 0)));
        return true;
      }
      if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
        QChar letter(u'a' + (key->key() - Qt::Key_A));
        if (window->SystemMenuKey(letter)) return true;
      }
    }
  }
  return false;
}

void QtBackend::PumpHeldInput() {
  holding_ = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  holding_ = false;
  lastPump_ = Now();
  if (postDeferred_) {
    postDeferred_ = false;
    MessagePosted();
  }
}

void QtBackend::ReleaseHeldInput() {
  // The keys go to the widgets now; what they did is theirs.
  pressedWhileHeld_.clear();
  std::vector<Held> held;
  held.swap(held_);
  for (Held& h : held)
    if (!h.receiver.isNull()) QCoreApplication::postEvent(h.receiver.data(), h.event.release());
}

bool QtBackend::IsKeyDown(int virtualKey) {
  // The window system tells about keys by events: look at what has come, without handing it to
  // the widgets yet (as the keyboard's state is asked, not its messages taken).
  if (!holding_ && (lastPump_ < 0 || Now() - lastPump_ >= kKeyPollMs)) PumpHeldInput();
  // A key pressed and let go again since the last look still counts, once.
  const bool pressed = pressedWhileHeld_.remove(virtualKey);
  return keysDown_.contains(virtualKey) || pressed;
}

void QtBackend::KeepResponsive() {
  // The repaints that waited for a measurement go first; the user's input stays held.
  std::vector<Held> input;
  for (Held& h : held_) {
    if (h.event->type() == QEvent::UpdateRequest) {
      if (!h.receiver.isNull()) QCoreApplication::postEvent(h.receiver.data(), h.event.release());
    } else {
      input.push_back(std::move(h));
    }
  }
  held_.swap(input);
  PumpHeldInput();
}

void QtBackend::DiscardKeyboardInput() {
  if (!holding_) PumpHeldInput();
  std::vector<Held> kept;
  for (Held& h : held_) {
    QEvent::Type type = h.event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) kept.push_back(std::move(h));
  }
  held_.swap(kept);
  pressedWhileHeld_.clear();
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
  QCoreApplication::removePostedEvents(nullptr, QEvent::ShortcutOverride);
}

void QtBackend::SetWaitCursor(bool on) {
  if (on)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace ui::qt
