// The batch backend: the program's work runs without a user and without windows, for runs that
// only want its results (the full check report). Dialogs open and close unseen, a message box is
// answered with its first button and its text kept, file choosers and help are declined, and a
// stop request (the run's SIGINT) reads as the Escape key held down, which ends a timed draw as
// the user's Escape does.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace ui {

class BatchBackend final : public Backend {
 public:
  // stop, when given, is read whenever the program asks for the Escape key.
  explicit BatchBackend(const std::atomic<bool>* stop = nullptr) : stop_(stop) {}

  void SetScreen(ScreenInfo screen) { screen_ = screen; }

  // Installs this backend, runs the work and puts the previous backend back.
  void Run(const std::function<void()>& work);

  // The message boxes the work showed: "CAPTION: TEXT" (single-byte text, as the program's).
  const std::vector<std::string>& messages() const { return messages_; }

  // Backend
  ScreenInfo Screen() override { return screen_; }
  void DialogOpened(Dialog& dialog) override {}
  void DialogClosed(Dialog& dialog) override {}
  // Nobody can answer a modal dialog: it ends at once with IDCANCEL.
  void RunModalLoop(Dialog& dialog) override;
  bool IsKeyDown(int virtualKey) override;
  int MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                 unsigned style) override;
  bool ChooseFile(Dialog* owner, const FileChooser& request, std::string* path) override {
    return false;
  }
  bool Help(Dialog* owner, std::string_view helpFile, uint32_t command, uint32_t data) override {
    return false;
  }

 private:
  const std::atomic<bool>* stop_;
  ScreenInfo screen_{800, 600, 16};
  std::vector<std::string> messages_;
};

}  // namespace ui
