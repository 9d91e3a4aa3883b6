/*
 * Checks printf-style message formatting against a fixed buffer, the appending of text and line
 * breaks to a log edit box, where the caret goes after an append, the report header, and how
 * result codes become log lines and message boxes. The fixture forces English resources and clears
 * the override when each test ends, so every expected text is English. Tests write into the edit
 * box of a testsupport::LogBox and read back its text, lines, selection and scroll requests.
 * Message boxes go through a replaceable handler that records them instead of showing them.
 */
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/strings.h"
#include "report/format.h"
#include "report/result_codes.h"
#include "report/result_log.h"
#include "support/log_box.h"

namespace {

using report::FormatMessageText;

TEST(FormatMessageText, Placeholders) {
  struct Case {
    const char* format;
    std::vector<report::FormatArg> args;
    size_t buffer;
    const char* expected;
  };
  // -205 prints as 0xFFFFFF33 and %u of -1 as 4294967295, so integer arguments print as 32-bit
  // values. Width, flags and precision follow printf. A placeholder whose argument is missing or
  // of the wrong kind prints nothing.
  const Case cases[] = {
      {"Unknown error: 0x%08X.", {int64_t{-205}}, 300, "Unknown error: 0xFFFFFF33."},
      {"Memory (at address 0x%08lX) is fragmented.",
       {int64_t{0x1234}},
       300,
       "Memory (at address 0x00001234) is fragmented."},
      {"%d x %d, %d bits", {int64_t{800}, int64_t{600}, int64_t{16}}, 300, "800 x 600, 16 bits"},
      {"%u|%i|%x|%#x|%c",
       {int64_t{-1}, int64_t{-7}, int64_t{255}, int64_t{255}, int64_t{'A'}},
       300,
       "4294967295|-7|ff|0xff|A"},
      {"[%5d][%-5d][%05d]", {int64_t{42}, int64_t{42}, int64_t{-42}}, 300, "[   42][42   ][-0042]"},
      {"%s and %.3s and %ls",
       {std::string("abc"), std::string("abcdef"), std::string("w")},
       300,
       "abc and abc and w"},
      {"%3.2f msec, %ls%d frames/sec.",
       {12.5, std::string(">"), int64_t{60}},
       300,
       "12.50 msec, >60 frames/sec."},
      {"[%7.1f][%-7.1f][%07.1f][%f]",
       {40.0, 0.25, -2.5, 1.0},
       300,
       "[   40.0][0.2    ][-0002.5][1.000000]"},
      {"%f", {int64_t{3}}, 300, ""},  // a number is no double
      {"100%% %q", {}, 300, "100% %q"},
      // Missing or mismatched arguments print nothing rather than garbage.
      {"a%db%sc", {std::string("text")}, 300, "abc"},
      {"%d", {}, 300, ""},
      // The buffer's limit.
      {"%s", {std::string(400, 'x')}, 300, nullptr},
      {"trailing %", {}, 300, "trailing "},
  };
  for (const Case& c : cases) {
    std::string result = FormatMessageText(c.format, c.args, c.buffer);
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << c.format;
    } else {
      // The 400-character argument comes back as 299 characters from a 300-character buffer, one
      // place short of its size; the buffer of 0 below gives an empty result.
      EXPECT_EQ(result, std::string(299, 'x')) << c.format;
    }
  }
  EXPECT_EQ(FormatMessageText("abc", {}, 0), "");
}

class ResultLogTest : public ::testing::Test {
 protected:
  ResultLogTest() { platform::resources::OverrideLanguage(platform::resources::Language::English); }
  ~ResultLogTest() override { platform::resources::OverrideLanguage(std::nullopt); }
  testsupport::LogBox log_;
  // Bound to log_'s box, which works only because log_ is declared first and members initialize in
  // declaration order.
  ui::EditBox& box_ = log_.box();
};

// Each call appends the text and then the given number of CR LF pairs, and returns 1; a null box
// returns 0. The text ends after a CR LF, so the box has an empty fourth line.
TEST_F(ResultLogTest, AppendsTextAndLineBreaks) {
  EXPECT_EQ(report::AppendLogText(&box_, "abc", 0), 1);
  EXPECT_EQ(report::AppendLogText(&box_, "def", 1), 1);
  report::AppendLogText(&box_, "ghi", 2);
  EXPECT_EQ(box_.text(), "abcdef\r\nghi\r\n\r\n");
  EXPECT_EQ(box_.LineCount(), 4);
  report::AppendLogString(&box_, 1, 1);  // an id without text: only the line break
  EXPECT_EQ(box_.text(), "abcdef\r\nghi\r\n\r\n\r\n");
  EXPECT_EQ(report::AppendLogText(nullptr, "x", 1), 0);
}

TEST_F(ResultLogTest, TheCaretFollowsTheEndOnlyWhenTheUserDoes) {
  for (int i = 0; i < 5; ++i) report::AppendLogText(&box_, "line", 1);
  EXPECT_EQ(box_.Selection().first, box_.size());  // an empty box follows the end
  uint64_t scrolls = box_.scrollRequests();

  // The user puts the caret into the second line: appends leave it there.
  box_.SetSelection(6, 6);
  report::AppendLogText(&box_, "more", 1);
  EXPECT_EQ(box_.Selection().first, 6u);
  // No scroll was requested either, so the view stays where the user left it.
  EXPECT_EQ(box_.scrollRequests(), scrolls);

  // In the next-to-last line the caret counts as following.
  size_t nextToLast = static_cast<size_t>(box_.LineIndex(box_.LineCount() - 2));
  box_.SetSelection(nextToLast, nextToLast);
  // From the next-to-last line the caret is moved to the end, and the box is asked to scroll.
  report::AppendLogText(&box_, "end", 0);
  EXPECT_EQ(box_.Selection().first, box_.size());
  EXPECT_GT(box_.scrollRequests(), scrolls);
}

TEST_F(ResultLogTest, UserTextStaysInTheLog) {
  report::AppendLogText(&box_, "first", 1);
  // UserEdited replaces the whole text, so "first" is gone and the next append goes after what was
  // typed.
  box_.UserEdited("typed by the user\r\n");
  report::AppendLogText(&box_, "second", 1);
  EXPECT_EQ(box_.text(), "typed by the user\r\nsecond\r\n");
}

TEST_F(ResultLogTest, HeaderHasTitleScreenLineAndRule) {
  report::AppendLogText(&box_, "old report", 1);
  // The header replaces the old report rather than adding to it; the rule is 62 '=' and is
  // followed by a blank line.
  report::WriteResultHeader(&box_);
  // Without a window system the screen is the default one.
  ui::ScreenInfo screen = ui::Screen();
  std::string expected =
      "----------- TAVO DirectDraw  and MPEG Testing Utility -----------\r\n"
      "Screen resolution: " +
      std::to_string(screen.width) + " x " + std::to_string(screen.height) +
      ", color depth: " + std::to_string(screen.bitsPerPixel) + " bits.\r\n" +
      std::string(62, '=') + "\r\n\r\n";
  EXPECT_EQ(box_.text(), expected);
}

TEST_F(ResultLogTest, ResultCodesInTheLog) {
  struct Case {
    int32_t code;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, ""},
      {-201, 0, "Error creating test window.\r\n"},
      {-205, 0, "Unknown error: 0xFFFFFF33.\r\n"},
      {static_cast<int32_t>(0x887601B3u), 0, "Unknown error: 0x887601B3.\r\n"},
      {-207, 0, "Warning: Picture cound not be enlarged.\r\n"},
      // The fragmentation message keeps its placeholder: its callers format it themselves.
      {-202, 0, "Memory (at address 0x%08lX) is fragmented.\r\n"},
  };
  for (const Case& c : cases) {
    box_.SetText("");
    // Code 0 returns 1 and writes nothing; any other code returns 0 and writes its message, which
    // ends in one CR LF when the last argument is 1. Unknown codes show their bits through 0x%08X.
    EXPECT_EQ(report::ReportResultToLog(&box_, c.code, 1), c.result) << c.code;
    EXPECT_EQ(box_.text(), c.text) << c.code;
  }
  // DDERR_OUTOFMEMORY and DDERR_OUTOFVIDEOMEMORY read the same.
  box_.SetText("");
  report::ReportResultToLog(&box_, static_cast<int32_t>(0x8007000Eu), 0);
  std::string outOfMemory = box_.text();
  box_.SetText("");
  // E_OUTOFMEMORY maps to id 1141 and this code to 1142, yet both ids carry the same text.
  report::ReportResultToLog(&box_, static_cast<int32_t>(0x8876017Cu), 0);
  EXPECT_EQ(box_.text(), outOfMemory);
}

TEST_F(ResultLogTest, ResultCodesInABox) {
  std::vector<std::string> boxes;
  // The previous handler is kept so it can be put back before the boxes are compared.
  auto previous = platform::SetMessageBoxHandler(
      [&](std::string_view text, std::string_view caption, unsigned style) {
        boxes.push_back(std::string(caption) + ": " + std::string(text) + " / " +
                        std::to_string(style));
        return 1;
      });
  EXPECT_EQ(report::ReportResultInBox(0, 5), 1);
  EXPECT_EQ(report::ReportResultInBox(-201, 0), 0);
  // The detail fills the fragmentation message's placeholder, so 0xABCD gives 0x0000ABCD. Code 0
  // shows no box, which is why only three boxes are recorded.
  EXPECT_EQ(report::ReportResultInBox(-202, 0xABCD), 0);
  EXPECT_EQ(report::ReportResultInBox(-205, 99), 0);  // the detail is ignored for unknown codes
  platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "Vidprobe: Error creating test window. / 64",
                       "Vidprobe: Memory (at address 0x0000ABCD) is fragmented. / 64",
                       "Vidprobe: Unknown error: 0xFFFFFF33. / 64"}));
}

}  // namespace
