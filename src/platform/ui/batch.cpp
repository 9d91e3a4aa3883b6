/*
 * Answers the program's user-interface calls with no user present, recording each message box as
 * it goes.
 */
#include "platform/ui/batch.h"

#include "platform/message_box.h"

namespace ui {

void BatchBackend::Run(const std::function<void()>& work) {
  const ScopedBackend installed(this);
  work();
  // Messages posted during the work run before Run returns and the previous backend is put back.
  RunPostedMessages();
}

void BatchBackend::RunModalLoop(Dialog& dialog) {
  // Posted messages run first; the check after them leaves alone a dialog that is already closed
  // or ending.
  RunPostedMessages();
  if (dialog.IsOpen() && !dialog.IsEnding()) dialog.EndDialog(IDCANCEL);
}

bool BatchBackend::IsKeyDown(int virtualKey) {
  return virtualKey == VK_ESCAPE && stop_ != nullptr && stop_->load();
}

int BatchBackend::MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                             unsigned style) {
  messages_.push_back(std::string(caption) + ": " + std::string(text));
  return platform::MessageBoxButtons(style).front();
}

}  // namespace ui
