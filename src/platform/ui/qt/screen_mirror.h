// The test screen's windows shown on the real desktop: each shown window of the display's screen
// (the test window, the small windows over it) gets a frameless window of the same size at the
// same place, showing the scan-out picture of its rectangle: the framebuffer with the overlays
// composited, as the monitor of the display device (the emulated adapter) would show it.
#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <map>

namespace ui::qt {

class MirrorWindow final : public QWidget {
 public:
  MirrorWindow();
  void SetPicture(QImage picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class ScreenMirror final : public QObject {
 public:
  ScreenMirror();
  ~ScreenMirror() override;

  // Brings the mirror windows in line with the screen's windows and their pictures. now: paint
  // at once (while the program draws frames without returning to the event loop).
  void Sync(bool now);

 private:
  static void Changed();
  QTimer timer_;
  std::map<uintptr_t, MirrorWindow*> windows_;
  uint64_t shownChanges_ = UINT64_MAX;
  std::chrono::steady_clock::time_point lastPaint_{};
};

}  // namespace ui::qt
