// The result log: the text of a test dialog's edit box 1012, written only through these appends,
// and the message box that shows a formatted string-table message.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"
#include "report/format.h"

namespace report {

inline constexpr int kResultLogId = 1012;

// Appends text and lineBreaks times CR LF. When the caret stood in the last two lines (the user
// follows the end of the log), it moves to the new end and the end is scrolled into view.
// 1 if the text was appended, 0 if there was no memory for it (the log is then unchanged).
int AppendLogText(ui::EditBox* box, std::string_view text, int lineBreaks);
// Appends string id (at most 149 characters); an id without text appends only the line breaks.
void AppendLogString(ui::EditBox* box, uint16_t id, int lineBreaks);
// Empties the log and writes the report header: the title line, the screen line and a rule.
void WriteResultHeader(ui::EditBox* box);

// Formats string formatId with the arguments (at most 299 characters) and shows it with the
// caption of captionId in an information box owned by the main dialog.
void ShowFormattedMessage(uint16_t captionId, uint16_t formatId,
                          const std::vector<FormatArg>& args);

}  // namespace report
