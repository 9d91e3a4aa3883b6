#include "platform/ui/qt/screen_mirror.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <vector>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/window_system.h"

namespace ui::qt {
namespace {

ScreenMirror* current = nullptr;

// Mirrors are repainted from inside a drawing loop at most this often; the timer catches up on
// the rest.
constexpr auto kFramePause = std::chrono::milliseconds(30);

}  // namespace

MirrorWindow::MirrorWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void MirrorWindow::SetPicture(QImage picture) {
  picture_ = std::move(picture);
}

void MirrorWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull()) {
    painter.fillRect(rect(), Qt::black);
  } else {
    painter.drawImage(0, 0, picture_);
  }
}

ScreenMirror::ScreenMirror() {
  current = this;
  platform::SetScreenChangeObserver(&ScreenMirror::Changed);
  connect(&timer_, &QTimer::timeout, this, [this] { Sync(false); });
  timer_.start(40);
}

ScreenMirror::~ScreenMirror() {
  platform::SetScreenChangeObserver(nullptr);
  current = nullptr;
  for (auto& [handle, window] : windows_) delete window;
}

void ScreenMirror::Changed() {
  // Only the user-interface thread touches the windows.
  if (current == nullptr || QThread::currentThread() != qApp->thread()) return;
  if (std::chrono::steady_clock::now() - current->lastPaint_ < kFramePause) return;
  current->Sync(true);
}

void ScreenMirror::Sync(bool now) {
  // A measurement is drawing: the mirror catches up when it ends (the hold tells it then).
  if (platform::ScreenChangesHeld()) return;
  const uint64_t changes = platform::ScreenChangeCount();
  if (changes == shownChanges_) return;
  shownChanges_ = changes;
  lastPaint_ = std::chrono::steady_clock::now();
  std::vector<platform::ScreenWindowInfo> shown = platform::ShownScreenWindows();
  // Windows that went away or were hidden.
  for (auto it = windows_.begin(); it != windows_.end();) {
    bool stays = false;
    for (const auto& info : shown) stays = stays || info.window == it->first;
    if (stays) {
      ++it;
    } else {
      delete it->second;
      it = windows_.erase(it);
    }
  }
  for (const auto& info : shown) {
    const int width = info.rect.right - info.rect.left;
    const int height = info.rect.bottom - info.rect.top;
    if (width <= 0 || height <= 0) continue;
    MirrorWindow*& window = windows_[info.window];
    if (window == nullptr) {
      window = new MirrorWindow;
      window->setWindowTitle(FromAnsi(info.title));
    }
    // The test screen's pixels are the device's: at a display scale factor the window covers
    // fewer of Qt's pixels, and its picture is drawn one picture pixel a device pixel.
    const QRect place(ToLogicalPoint(QPoint(info.rect.left, info.rect.top)),
                      QSize(ToLogical(width), ToLogical(height)));
    if (window->geometry() != place) window->setGeometry(place);
    std::vector<uint32_t> pixels = platform::ScreenScanOut(info.rect);
    if (pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height)) {
      QImage picture(width, height, QImage::Format_RGB32);
      for (int y = 0; y < height; ++y) {
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width, width,
                    reinterpret_cast<uint32_t*>(picture.scanLine(y)));
      }
      picture.setDevicePixelRatio(DevicePixelRatio());
      window->SetPicture(std::move(picture));
    }
    if (!window->isVisible()) window->show();
    window->raise();
    if (now) {
      window->repaint();
    } else {
      window->update();
    }
  }
}

}  // namespace ui::qt
