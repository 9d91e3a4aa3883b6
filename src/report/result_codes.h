// Result codes of the program's operations and the string-table message that describes each.
#pragma once

#include <cstdint>
#include <string>

namespace report {

using ResultCode = int32_t;

// The program's own result codes (DirectDraw's codes are in platform/abi/ddraw_results.h).
inline constexpr ResultCode ERR_NOTIMPLEMENTED = -1;
inline constexpr ResultCode ERR_USERBREAK = -4;
inline constexpr ResultCode ERR_FILENOTFOUND = -5;
inline constexpr ResultCode ERR_NOMEMORY = -6;
inline constexpr ResultCode ERR_INITMEMORY = -101;
inline constexpr ResultCode ERR_PRINT = -102;
inline constexpr ResultCode ERR_WRITE = -103;
inline constexpr ResultCode ERR_TESTWINDOW = -201;
inline constexpr ResultCode ERR_FRAGMENTED = -202;
inline constexpr ResultCode ERR_VXDOPEN = -203;
inline constexpr ResultCode ERR_VXDSTART = -204;
inline constexpr ResultCode ERR_PICTUREMEMORY = -205;
inline constexpr ResultCode ERR_TIMEOUT = -206;
inline constexpr ResultCode ERR_NOENLARGE = -207;  // a warning

// The string id of the message for a result code; strings::kErrUnknown ("Unknown error:
// 0x%08X.") for every code without an entry, 0 included.
uint16_t ResultMessageId(ResultCode code);

}  // namespace report

namespace ui {
class EditBox;
}

namespace report {

// The message of a code as a result log shows it: its string, or "Unknown error: 0x%08X." with
// the code for codes without a message of their own. Empty for 0.
std::string ResultMessage(ResultCode code);
// Appends the message of a code to a result log, followed by lineBreaks line breaks; codes
// without a message of their own give "Unknown error: 0x%08X." with the code. Nothing for 0.
// 1 if the code is 0 (the step succeeded), else 0.
int ReportResultToLog(ui::EditBox* box, ResultCode code, int lineBreaks);
// Shows the message of a code in an information box titled "Vidprobe"; its placeholder takes
// the detail value (the code itself for codes without a message of their own). Nothing for 0.
// 1 if the code is 0, else 0.
int ReportResultInBox(ResultCode code, int64_t detail);

}  // namespace report
