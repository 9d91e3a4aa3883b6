// Saving and printing a result log: what the Save (1036) and Print (1035) buttons of the test
// dialogs do with the text their edit box holds at that moment, the user's own typing included.
// Neither changes the log. A failure is shown in an information box (ReportResultInBox) before
// its code is returned, so the button handlers need not report it again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/local_time.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "report/result_codes.h"

namespace report {

inline constexpr int kPrintButtonId = 1035;
inline constexpr int kSaveButtonId = 1036;

// The log's length is counted in 16 bits: longer logs are saved and printed up to here.
inline constexpr size_t kMaxLogChars = 65535;
// A printed row holds at most this many characters of its line.
inline constexpr size_t kPrintLineChars = 128;
// Left edge and top margin of the printed rows, in device units.
inline constexpr int kPrintMargin = 100;

// Asks for a file (save kind, filters strings::kTextFilesFilter: text files, all files) and
// writes the log there: the text as it stands, without the line break that closes it, in UTF-8
// with its CR LF line ends, so that a Linux user reads it as the window shows it. The chooser
// offers SuggestedLogFileName of the dialog's caption and today's date, in LogSaveFolder(); a
// successful save remembers its folder. An empty log is not saved and no chooser is shown. 0
// (saved, empty log, or the user cancelled), ERR_NOMEMORY, or ERR_WRITE (the file could not be
// created or written; a file left half written is removed).
ResultCode SaveResultLog(ui::EditBox* box);

// A caption's characters at most in the suggested name.
inline constexpr size_t kMaxCaptionInFileName = 64;

// The name a saved log is offered under: the caption of its dialog and the date in ISO form,
// "Vidprobe - DirectDraw 2026-12-13.txt". Characters a file name should not hold (control
// characters and / \ : * ? " < > |) become blanks, each run of blanks one; blanks and dots at
// either end go; the caption is cut to kMaxCaptionInFileName characters. A caption with nothing
// left gives the product name.
std::string SuggestedLogFileName(std::string_view caption, const platform::LocalDate& date);

// The folder the save chooser opens in: where the last log was saved (the setting SAVEPATH of
// the VIDPROBE section) while that folder exists, else the user's documents folder.
std::string LogSaveFolder();

// Prints the log on a printer the user chooses. An empty log shows no dialog. 0 (printed,
// empty log, or the user cancelled the print dialog or the printing), or ERR_PRINT.
ResultCode PrintResultLog(ui::EditBox* box);

// The print dialog and the job: one log line a row, kPrintLineChars at most, rows of the font's
// height plus its external leading from y = kPrintMargin + that height on, the next page started
// as soon as one is full. While pages are produced the owning dialog is disabled and the
// "ABORTDLG" box offers Cancel, which stops the job at the next page change. 1 when the job was
// printed or the user cancelled (dialog or printing); 0 on failure.
int PrintEditText(ui::EditBox* box);

// Installed on the printer's device context: lets the user interface run while pages are
// produced. True to go on printing, false once the user pressed Cancel.
bool PrintAbortProc(ui::PrinterDC& dc, int error);

// The message handling of the "ABORTDLG" box: every command (Cancel, Escape, Enter) sets the
// cancel flag. True when the message was handled.
bool AbortDialogProc(ui::Dialog& window, const ui::Message& message);

// The rows of a page: height H = character height + external leading; rows per page
// P = (page height - 2 * kPrintMargin) / H - 1. H is 0 (no layout) for a font without height.
struct PageLayout {
  int lineHeight = 0;
  int rowsPerPage = 0;
};
PageLayout PrintPageLayout(const ui::TextMetrics& metrics, int pageHeight);

// The bytes a log is saved as: at most kMaxLogChars characters of it, without a closing CR LF
// (or a CR the cut leaves at the end).
std::string SavedLogText(std::string_view text);

}  // namespace report
