// The batch backend: work that runs with nobody at the screen. Boxes take their first button and
// are kept, a modal dialog ends at once, choosers and help are declined, and a stop request reads
// as Escape held down.
#include "platform/ui/batch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/message_box.h"
#include "support/test_controls.h"

namespace {

ui::DialogTemplate Template() {
  ui::DialogTemplate t;
  t.name = "BATCH";
  t.cx = 100;
  t.cy = 50;
  t.controls = {testsupport::Control(1, ui::ControlKind::Edit)};
  return t;
}

TEST(BatchBackend, BoxesTakeTheirFirstButtonAndAreKept) {
  ui::BatchBackend backend;
  std::vector<int> answers;
  backend.Run([&] {
    answers.push_back(ui::MessageBox(nullptr, "Go on?", "Vidprobe", platform::kMbYesNo));
    answers.push_back(ui::MessageBox(nullptr, "Done.", "Vidprobe", platform::kMbOk));
    answers.push_back(ui::MessageBox(nullptr, "Really?", "Vidprobe", platform::kMbOkCancel));
  });
  EXPECT_EQ(answers, (std::vector<int>{platform::kIdYes, platform::kIdOk, platform::kIdOk}));
  EXPECT_EQ(backend.messages(),
            (std::vector<std::string>{"Vidprobe: Go on?", "Vidprobe: Done.", "Vidprobe: Really?"}));
  // The backend was put back after the run.
  EXPECT_NE(ui::CurrentBackend(), &backend);
}

TEST(BatchBackend, ModalDialogsEndAtOnceAndPromptsAreDeclined) {
  ui::BatchBackend backend;
  int result = 0;
  bool chosen = true, helped = true;
  backend.Run([&] {
    ui::Dialog dialog(Template());
    result = dialog.DoModal();
    std::string path;
    chosen = ui::ChooseFileDialog(nullptr, ui::FileChooser{}, &path);
    helped = ui::WinHelp(nullptr, "VIDPRENG.HLP", ui::HELP_CONTEXT, 1);
  });
  EXPECT_EQ(result, ui::IDCANCEL);
  EXPECT_FALSE(chosen);
  EXPECT_FALSE(helped);
}

TEST(BatchBackend, AStopRequestIsEscapeHeldDown) {
  std::atomic<bool> stop{false};
  ui::BatchBackend backend(&stop);
  std::vector<bool> seen;
  backend.Run([&] {
    seen.push_back(ui::IsKeyDown(ui::VK_ESCAPE));
    stop = true;
    seen.push_back(ui::IsKeyDown(ui::VK_ESCAPE));
    seen.push_back(ui::IsKeyDown('A'));
  });
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

}  // namespace
