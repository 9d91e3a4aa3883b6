#include "platform/ui/qt/help_viewer.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/strings.h"

namespace ui::qt {
namespace {

constexpr char kScheme[] = "context";

bool German() {
  return platform::resources::CurrentLanguage() == platform::resources::Language::German;
}

}  // namespace

QUrl TopicUrl(uint32_t context) {
  return QUrl(QStringLiteral("%1:%2").arg(QLatin1String(kScheme)).arg(context));
}

QVariant HelpBrowser::loadResource(int type, const QUrl& url) {
  if (url.scheme() != QLatin1String(kScheme) || file_ == nullptr)
    return QTextBrowser::loadResource(type, url);
  bool ok = false;
  uint32_t context = url.path().toUInt(&ok);
  const HelpTopic* topic = ok ? file_->Find(context) : nullptr;
  if (topic == nullptr || type != QTextDocument::HtmlResource) return QVariant();
  return QString::fromStdString(topic->body);
}

HelpViewer::HelpViewer() : QDialog(nullptr, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto* contents =
      new QPushButton(German() ? QStringLiteral("&Inhalt") : QStringLiteral("&Contents"));
  back_ = new QPushButton(German() ? QStringLiteral("&Zurück") : QStringLiteral("&Back"));
  forward_ = new QPushButton(German() ? QStringLiteral("&Vor") : QStringLiteral("&Forward"));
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

void HelpViewer::SetFile(std::string path, HelpFile file) {
  path_ = std::move(path);
  file_ = std::move(file);
  browser_->SetFile(&file_);
  browser_->clearHistory();
}

void HelpViewer::ShowTopic(uint32_t context) {
  if (file_.Find(context) == nullptr) return;
  if (browser_->source() == TopicUrl(context)) {
    browser_->reload();
    Shown(browser_->source());
  } else {
    browser_->setSource(TopicUrl(context), QTextDocument::HtmlResource);
  }
}

void HelpViewer::Shown(const QUrl& url) {
  bool ok = false;
  uint32_t context = url.path().toUInt(&ok);
  const HelpTopic* topic = ok ? file_.Find(context) : nullptr;
  if (topic == nullptr) return;
  topic_ = context;
  setWindowTitle(QString::fromStdString(topic->title) + QStringLiteral(" - ") +
                 QString::fromStdString(file_.title));
}

}  // namespace ui::qt
