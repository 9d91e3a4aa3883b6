// A Qt application on the offscreen platform, for work that needs Qt's fonts and painting (PDF
// files, SVG charts) while the program runs without windows. This header is free of Qt.
#pragma once

#include <memory>

namespace ui::qt {

class OffscreenApplication {
 public:
  OffscreenApplication();
  ~OffscreenApplication();
  OffscreenApplication(const OffscreenApplication&) = delete;
  OffscreenApplication& operator=(const OffscreenApplication&) = delete;

  // Makes the application when no Qt application exists yet; it lives as long as this object.
  // Qt's notices about the session it runs in (no runtime directory and the like) are then no
  // business of the run's output; errors still reach standard error.
  void Ensure();

 private:
  struct Application;
  std::unique_ptr<Application> application_;
};

}  // namespace ui::qt
