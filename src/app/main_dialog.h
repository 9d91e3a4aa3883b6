// The main dialog, the program's only top-level window, and the About dialog.
#pragma once

#include <string_view>

#include "platform/ui/ui.h"

namespace app {

// Control ids of the main dialog.
inline constexpr int kButtonInstallationTest = 1003;
inline constexpr int kButtonBenchmark = 1001;
inline constexpr int kButtonMpeg = 1004;
inline constexpr int kButtonOptions = 1005;
inline constexpr int kCommandAbout = 16;  // the About entry of the window's menu

class MainDialog : public ui::Dialog {
 public:
  MainDialog();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int notification) override;
  void OnSysCommand(int id) override;
  void OnDestroy() override;
};

// The start-up sequence after the single-instance test (StartUp), then the main dialog until it
// closes.
void RunInstance(std::string_view commandLine);

class AboutDialog : public ui::Dialog {
 public:
  AboutDialog();

 protected:
  bool OnInitDialog() override;
};

}  // namespace app
