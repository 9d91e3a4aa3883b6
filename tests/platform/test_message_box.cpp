/*
 * Checks platform::ShowMessageBox without a user interface and with an installed handler. Without
 * one, a box writes one line to standard error and answers with its first button. A handler set
 * through SetMessageBoxHandler answers instead, and the previous handler is put back afterwards.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/message_box.h"

namespace {

TEST(MessageBox, WithoutAUserInterfaceBoxesGoToStandardError) {
  testing::internal::CaptureStderr();
  int answer =
      platform::ShowMessageBox("Error loading module X.\n\nError code: 7E", "/opt/Gr\xFC\xDF",
                               platform::kMbTaskModal | platform::kMbIconHand);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, platform::kIdOk);
  // The line is "box: ", the caption, ": " and the text, with the text's newlines written as a
  // backslash and n so the report stays on one line.
  EXPECT_EQ(written, "box: /opt/Gr\xC3\xBC\xC3\x9F: Error loading module X.\\n\\nError code: 7E\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::ShowMessageBox("Go on?", "Vidprobe", platform::kMbYesNo), platform::kIdYes);
  // Each capture must be ended before the next one starts, even when its text is not checked.
  testing::internal::GetCapturedStderr();
}

// Answered without a user interface, a box gives its first button.
TEST(MessageBox, WithoutAUserInterfaceTheFirstButtonAnswers) {
  const std::pair<unsigned, int> cases[] = {
      {platform::kMbOk, platform::kIdOk},
      {platform::kMbOkCancel, platform::kIdOk},
      {0x2, platform::kIdAbort},
      {0x3, platform::kIdYes},
      {platform::kMbYesNo, platform::kIdYes},
      {0x5, platform::kIdRetry},
      {0x6, platform::kIdCancel},
  };
  for (const auto& [style, first] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessageBox("?", "Vidprobe", style | platform::kMbIconQuestion), first)
        << style;
    testing::internal::GetCapturedStderr();
  }
}

TEST(MessageBox, AnInstalledHandlerAnswers) {
  std::string seen;
  // The returned handler is restored at the end, so later tests see boxes go to standard error
  // again.
  auto previous = platform::SetMessageBoxHandler(
      [&](std::string_view text, std::string_view caption, unsigned) {
        seen = std::string(caption) + "|" + std::string(text);
        return platform::kIdCancel;
      });
  EXPECT_EQ(platform::ShowMessageBox("text", "caption", platform::kMbOkCancel),
            platform::kIdCancel);
  EXPECT_EQ(seen, "caption|text");
  platform::SetMessageBoxHandler(previous);
}

}  // namespace
