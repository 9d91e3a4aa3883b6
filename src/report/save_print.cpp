#include "report/save_print.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/config_file.h"
#include "common/dialog_support.h"
#include "common/path_ops.h"
#include "common/settings.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/string_ids.h"
#include "platform/strings.h"

namespace report {
namespace {

constexpr uint32_t kPrintDialogFlags = ui::PD_ALLPAGES | ui::PD_USEDEVMODECOPIES |
                                       ui::PD_NOPAGENUMS | ui::PD_NOSELECTION |
                                       ui::PD_HIDEPRINTTOFILE | ui::PD_RETURNDC;
constexpr uint32_t WM_INITDIALOG = 0x0110;

// The state of the one print job that can run at a time: set while PrintEditText runs.
struct PrintState {
  bool cancel = false;
  ui::Dialog* abortDialog = nullptr;
};

PrintState& Printing() {
  static PrintState state;
  return state;
}

// The small modeless box that offers Cancel while pages are produced; it never closes itself.
class AbortDialog final : public ui::Dialog {
 public:
  AbortDialog() : ui::Dialog("ABORTDLG") {}

 protected:
  // Cancel is the box's only control that takes the focus, so it gets it.
  bool OnInitDialog() override { return AbortDialogProc(*this, {WM_INITDIALOG, 0, 0}); }
  bool PreTranslateMessage(const ui::Message& message) override {
    return AbortDialogProc(*this, message);
  }
};

// The part of the log that counts: its length is a 16-bit number.
std::string_view CountedText(const ui::EditBox& box) {
  std::string_view text = box.text();
  return text.substr(0, std::min(text.size(), kMaxLogChars));
}

ResultCode Failed(ResultCode code) {
  ReportResultInBox(code, 0);
  return code;
}

// Room for a remembered folder: a chosen path is shorter than 260 characters.
constexpr size_t kFolderBuffer = 260;

bool BadInFileName(unsigned char c) {
  // Control characters, the Windows-1252 bytes without a character, and what separates or
  // quotes a name on either system.
  if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
    return true;
  return std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The caption as a part of a file name (see SuggestedLogFileName).
std::string CaptionForFileName(std::string_view caption) {
  std::string name;
  for (char c : caption) {
    const char kept = BadInFileName(static_cast<unsigned char>(c)) ? ' ' : c;
    if (kept == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += kept;
  }
  auto trim = [&name] {
    const size_t first = name.find_first_not_of(" .");
    if (first == std::string::npos) {
      name.clear();
      return;
    }
    name.erase(name.find_last_not_of(" .") + 1);
    name.erase(0, first);
  };
  trim();
  if (name.size() > kMaxCaptionInFileName) {
    name.resize(kMaxCaptionInFileName);
    trim();
  }
  return name;
}

// The folder of a chosen file's full path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string SavedLogText(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kMaxLogChars));
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\r')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string SuggestedLogFileName(std::string_view caption, const platform::LocalDate& date) {
  std::string name = CaptionForFileName(caption);
  if (name.empty())
    name = CaptionForFileName(platform::resources::LoadString(strings::kProductName, 80));
  char day[32];
  std::snprintf(day, sizeof day, " %04d-%02d-%02d.txt", date.year, date.month, date.day);
  return name + day;
}

std::string LogSaveFolder() {
  std::string folder;
  common::GetSettingString(common::settings::kVidprobe, common::settings::kSaveFolder, &folder,
                           kFolderBuffer, "");
  if (!folder.empty() && platform::files::IsDirectory(folder)) return folder;
  return platform::DocumentsDirectory();
}

ResultCode SaveResultLog(ui::EditBox* box) {
  ui::WaitCursor wait;
  if (box == nullptr || CountedText(*box).empty()) return 0;
  std::string path = common::JoinPath(
      LogSaveFolder(), SuggestedLogFileName(box->dialog().caption(), platform::Today()));
  if (!common::ChooseFile(path, false, strings::kTextFilesFilter, strings::kSaveResultsTitle, 0))
    return 0;

  std::string bytes;
  try {
    // The log's single-byte text becomes UTF-8 here, at the file's edge.
    bytes = platform::AnsiToUtf8(SavedLogText(box->text()));
  } catch (const std::bad_alloc&) {
    return Failed(ERR_NOMEMORY);
  }
  // Written beside the file and put in place whole: a failed save leaves no cut copy that would
  // pass for the log, and a file it was to replace stays as it was.
  platform::files::File file;
  if (!file.Open(path, platform::files::File::Mode::Replace)) return Failed(ERR_WRITE);
  bool written = file.Write(bytes.data(), bytes.size());
  written = file.Close() && written;
  if (!written) return Failed(ERR_WRITE);
  // The next save opens where this one went; a setting that cannot be stored costs only that.
  common::SetSettingString(common::settings::kVidprobe, common::settings::kSaveFolder,
                           FolderOf(path));
  return 0;
}

ResultCode PrintResultLog(ui::EditBox* box) {
  ui::WaitCursor wait;
  if (box == nullptr || CountedText(*box).empty()) return 0;
  return PrintEditText(box) ? 0 : Failed(ERR_PRINT);
}

PageLayout PrintPageLayout(const ui::TextMetrics& metrics, int pageHeight) {
  PageLayout layout;
  layout.lineHeight = metrics.height + std::max(metrics.externalLeading, 0);
  if (layout.lineHeight <= 0) return PageLayout{};
  layout.rowsPerPage = (pageHeight - 2 * kPrintMargin) / layout.lineHeight - 1;
  return layout;
}

int PrintEditText(ui::EditBox* box) {
  ui::Dialog& owner = box->dialog();
  std::unique_ptr<ui::PrinterDC> dc;
  if (!ui::PrintDlg(&owner, kPrintDialogFlags, &dc)) return 1;
  if (dc == nullptr) return 0;
  if (dc->SetAbortProc(PrintAbortProc) <= 0) return 0;
  if (dc->StartDoc({common::SettingsProductName()}) <= 0) return 0;

  PrintState& state = Printing();
  state.cancel = false;
  AbortDialog abortDialog;
  if (abortDialog.Create()) state.abortDialog = &abortDialog;
  owner.EnableWindow(false);

  ui::TextMetrics metrics;
  PageLayout layout;
  if (dc->GetTextMetrics(&metrics))
    layout = PrintPageLayout(metrics, dc->GetDeviceCaps(ui::VERTRES));
  // The text that counts: a log longer than the 16-bit length prints up to its cut.
  std::string_view counted = CountedText(*box);
  int lines =
      box->size() <= kMaxLogChars ? box->LineCount() : box->LineFromChar(kMaxLogChars - 1) + 1;

  bool failed = false;
  if (layout.lineHeight <= 0 || dc->StartPage() <= 0) {
    dc->AbortDoc();
    failed = true;
  } else {
    int row = 1;
    for (int line = 0; line < lines; ++line) {
      std::string text = box->Line(line, kPrintLineChars);
      size_t end = static_cast<size_t>(box->LineIndex(line)) + text.size();
      if (end > counted.size()) text.resize(text.size() - (end - counted.size()));
      dc->TextOut(kPrintMargin, kPrintMargin + row * layout.lineHeight, text);
      if (++row > layout.rowsPerPage) {
        // The page is full: the next one starts now, whether or not a line follows.
        row = 1;
        int ended = dc->EndPage();
        if (ended == ui::SP_ERROR || dc->StartPage() <= 0) {
          dc->AbortDoc();
          failed = true;
          break;
        }
        if (state.cancel) break;
      }
    }
    if (!failed) {
      if (state.cancel) {
        dc->AbortDoc();
      } else {
        // The document reaches the printer only here; a failure now is a failed print.
        bool ended = dc->EndPage() > 0;
        if (dc->EndDoc() <= 0 || !ended) failed = true;
      }
    }
  }

  owner.EnableWindow(true);
  state.abortDialog = nullptr;
  abortDialog.DestroyWindow();
  return failed && !state.cancel ? 0 : 1;
}

bool PrintAbortProc(ui::PrinterDC& dc, int error) {
  PrintState& state = Printing();
  if (state.abortDialog == nullptr) return true;
  // Whatever the user did meanwhile reaches its window; the owning dialog is disabled, so only
  // the abort box takes input.
  if (!state.cancel) ui::ProcessPendingEvents();
  return !state.cancel;
}

bool AbortDialogProc(ui::Dialog& window, const ui::Message& message) {
  switch (message.message) {
    case WM_INITDIALOG:
      return true;
    case ui::WM_COMMAND:
      Printing().cancel = true;
      return true;
    default:
      return false;
  }
}

}  // namespace report
