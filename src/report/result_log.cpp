/*
 * Writes to the result log edit box and shows formatted messages. Every append goes through
 * AppendLogText, which keeps the caret at the end when the user was following it. AppendLogString
 * and WriteResultHeader load string-table text first, and ShowFormattedMessage formats a message
 * into an information box.
 */
#include "report/result_log.h"

#include <new>
#include <string>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/strings.h"

namespace report {
namespace {

// Buffer sizes for LoadString and FormatMessageText; each allows one character fewer than its
// value.
constexpr size_t kStringBuffer = 150;
constexpr size_t kScreenLineBuffer = 80;
constexpr size_t kMessageBuffer = 300;

}  // namespace

int AppendLogText(ui::EditBox* box, std::string_view text, int lineBreaks) {
  if (box == nullptr) return 0;
  // Where the user is: following the end when the caret stands in the last two lines.
  int lines = box->LineCount();
  // With fewer than two lines the threshold is 0, so the caret always counts as following. It is
  // measured before the append, which changes the line count.
  size_t followFrom = lines >= 2 ? static_cast<size_t>(box->LineIndex(lines - 2)) : 0;
  bool following = box->Selection().first >= followFrom;
  try {
    std::string added(text);
    for (int i = 0; i < lineBreaks; ++i) added += "\r\n";
    box->Append(added);
  } catch (const std::bad_alloc&) {
    // Out of memory: returns before the caret or the scroll position is touched.
    return 0;
  }
  if (following) {
    box->SetSelection(box->size(), box->size());
    box->ScrollCaret();
  }
  return 1;
}

void AppendLogString(ui::EditBox* box, uint16_t id, int lineBreaks) {
  AppendLogText(box, platform::resources::LoadString(id, kStringBuffer), lineBreaks);
}

void WriteResultHeader(ui::EditBox* box) {
  if (box == nullptr) return;
  box->SetText(std::string());
  AppendLogString(box, strings::kTitleLine, 1);
  ui::ScreenInfo screen = ui::Screen();
  std::string line = FormatMessageText(
      platform::resources::LoadString(strings::kScreenLine, kScreenLineBuffer),
      {int64_t{screen.width}, int64_t{screen.height}, int64_t{screen.bitsPerPixel}},
      kScreenLineBuffer);
  AppendLogText(box, line, 1);
  AppendLogString(box, strings::kEqualsRule, 2);
}

void ShowFormattedMessage(uint16_t captionId, uint16_t formatId,
                          const std::vector<FormatArg>& args) {
  namespace res = platform::resources;
  std::string text =
      FormatMessageText(res::LoadString(formatId, kMessageBuffer), args, kMessageBuffer);
  std::string caption = res::LoadString(captionId, kMessageBuffer);
  const auto& open = ui::OpenDialogs();
  // The first open dialog owns the box; with no dialog open, the box has no owner.
  ui::MessageBox(open.empty() ? nullptr : open.front(), text, caption,
                 platform::kMbIconInformation);
}

}  // namespace report
