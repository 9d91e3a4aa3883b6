/*
 * Serves help topics and shows them in a window of their own. HelpBrowser answers "context:" URLs
 * from the topics of the HelpFile it points at, which is the viewer's own file_ member, while
 * HelpViewer adds the Contents, Back and Forward buttons, places the window beside the one asking
 * for help and retitles itself each time a topic is shown. SetFile has to come before ShowTopic,
 * because ShowTopic ignores any context number the current file does not contain.
 */
#include "platform/ui/qt/help_viewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/strings.h"

namespace ui::qt {
namespace {

// The one scheme shared by TopicUrl, loadResource, anchorClicked and Shown; any other scheme is
// not a topic.
constexpr char kScheme[] = "context";
constexpr int kGap = 4;         // pixels between the help window and the window beside it
constexpr int kMinWidth = 320;  // narrower, the topics' text would be hard to read

// What the window system's frame adds around the widget's window; nothing until it is known.
QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry(), inside = window.geometry();
  return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                  frame.right() - inside.right(), frame.bottom() - inside.bottom());
}

bool German() {
  return platform::resources::CurrentLanguage() == platform::resources::Language::German;
}

}  // namespace

// For example, context 42 gives "context:42"; url.path() then yields "42", which loadResource and
// Shown parse back with toUInt.
QUrl TopicUrl(uint32_t context) {
  return QUrl(QStringLiteral("%1:%2").arg(QLatin1String(kScheme)).arg(context));
}

// Example: screen x 0..1919, owner x 100..1499, size width 600. rightRoom is 1919-1499-4 = 416 and
// leftRoom is 100-0-4 = 96. Neither side fits, so the window goes right (416 >= 96) with width
// clamp(416, min(minWidth, 600), 600), which is 416 for a minWidth of 320, and x is 1499+1+4 =
// 1504.
QRect PlaceBeside(const QRect& owner, QSize size, const QRect& screen, int minWidth) {
  const int rightRoom = screen.right() - owner.right() - kGap;
  const int leftRoom = owner.left() - screen.left() - kGap;
  int width = std::min(size.width(), screen.width());
  const int height = std::min(size.height(), screen.height());
  bool right = true;
  if (width <= rightRoom) {
    right = true;
  } else if (width <= leftRoom) {
    right = false;
  } else {
    right = rightRoom >= leftRoom;
    width = std::clamp(right ? rightRoom : leftRoom, std::min(minWidth, width), width);
  }
  int x = right ? owner.right() + 1 + kGap : owner.left() - kGap - width;
  // QRect's right() is inclusive, hence the +1. With a minWidth above the room, x is pulled left
  // onto the owner rather than off the screen.
  x = std::clamp(x, screen.left(), screen.right() + 1 - width);
  const int y = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - height);
  return QRect(x, y, width, height);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& url) {
  // Other schemes, and the time before any file is set, go to the default loader.
  if (url.scheme() != QLatin1String(kScheme) || file_ == nullptr)
    return QTextBrowser::loadResource(type, url);
  bool ok = false;
  uint32_t context = url.path().toUInt(&ok);
  const HelpTopic* topic = ok ? file_->Find(context) : nullptr;
  // An unknown context or a non-HTML request (an image, say) gets an empty QVariant.
  if (topic == nullptr || type != QTextDocument::HtmlResource) return QVariant();
  return QString::fromStdString(topic->body);
}

HelpViewer::HelpViewer() : QDialog(nullptr, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto* contents =
      new QPushButton(German() ? QStringLiteral("&Inhalt") : QStringLiteral("&Contents"));
  back_ = new QPushButton(German() ? QStringLiteral("&Zurück") : QStringLiteral("&Back"));
  forward_ = new QPushButton(German() ? QStringLiteral("&Vor") : QStringLiteral("&Forward"));
  // With autoDefault off, Return pressed in the viewer does not click one of these buttons.
  for (QPushButton* button : {contents, back_, forward_}) button->setAutoDefault(false);
  browser_ = new HelpBrowser(this);
  browser_->setOpenLinks(false);  // topics here, anything else in the desktop's browser

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back_);
  buttons->addWidget(forward_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_);
  resize(560, 480);

  connect(contents, &QPushButton::clicked, this, [this] { ShowTopic(file_.contents); });
  connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == QLatin1String(kScheme))
      browser_->setSource(url, QTextDocument::HtmlResource);
    else
      QDesktopServices::openUrl(url);
  });
  connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { Shown(url); });
  back_->setEnabled(false);
  forward_->setEnabled(false);
}

// The browser keeps a pointer to file_, so it is set only after the move. Clearing the history
// keeps Back from leading to topics of the previous file.
void HelpViewer::SetFile(std::string path, HelpFile file) {
  path_ = std::move(path);
  file_ = std::move(file);
  browser_->SetFile(&file_);
  browser_->clearHistory();
}

void HelpViewer::ShowTopic(uint32_t context) {
  if (file_.Find(context) == nullptr) return;
  // The topic is already the source: it is reloaded through loadResource, and Shown is called here
  // directly to refresh the title.
  if (browser_->source() == TopicUrl(context)) {
    browser_->reload();
    Shown(browser_->source());
  } else {
    browser_->setSource(TopicUrl(context), QTextDocument::HtmlResource);
  }
}

void HelpViewer::Present(QWidget* owner) {
  owner_ = owner;
  // Placement happens only when the owner is visible and this window is still hidden or overlaps
  // it; otherwise the window stays where the user left it.
  if (owner != nullptr && owner->isVisible() &&
      (!isVisible() || frameGeometry().intersects(owner->frameGeometry()))) {
    // Until this window has been shown its frame is unknown: the owner's is the same kind.
    const QMargins frame = FrameMargins(isVisible() ? *this : *owner);
    const QScreen* screen = owner->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : owner->frameGeometry();
    // PlaceBeside works on frame rectangles, so the minimum width and the size are grown by the
    // frame and the margins are taken off again before setGeometry.
    const int minWidth =
        std::max(kMinWidth, minimumSizeHint().width()) + frame.left() + frame.right();
    QRect place = PlaceBeside(owner->frameGeometry(), size().grownBy(frame), area, minWidth);
    setGeometry(place.marginsRemoved(frame));
  }
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  // The keys scroll the text and follow its links (Tab), and Escape closes the window.
  browser_->setFocus(Qt::ActiveWindowFocusReason);
}

void HelpViewer::done(int result) {
  // Closed from its own window: the keyboard goes back to the program's window that takes input
  // now (the top modal one). A window manager would see to that; without one nobody would.
  const bool active = isActiveWindow();
  // The window deletes itself on close, so the QPointer tells whether it still exists after
  // QDialog::done.
  QPointer<HelpViewer> self(this);
  QDialog::done(result);
  if (!active || self.isNull()) return;
  QWidget* back = QApplication::activeModalWidget();
  // With no modal window open, the window of the last owner gets the keyboard.
  if (back == nullptr && !owner_.isNull()) back = owner_->window();
  if (back != nullptr && back->isVisible()) back->activateWindow();
}

void HelpViewer::Shown(const QUrl& url) {
  bool ok = false;
  uint32_t context = url.path().toUInt(&ok);
  // A source that is not a known topic leaves topic_ and the title as they were.
  const HelpTopic* topic = ok ? file_.Find(context) : nullptr;
  if (topic == nullptr) return;
  topic_ = context;
  setWindowTitle(QString::fromStdString(topic->title) + QStringLiteral(" - ") +
                 QString::fromStdString(file_.title));
}

}  // namespace ui::qt
