/*
 * Shared dialog helpers. They load resource strings by id, give buttons icons and tooltips, and
 * save and restore a dialog's position through ReadWindowPosition and the section overload of
 * SaveWindowPosition. They also pull windows back onto the screen, find and open the help file
 * beside the program, and run file and folder choosers. RestoreWindowPosition ends in
 * KeepWindowOnScreen, which uses OnScreenRect to compute the corrected position. ChooseFile and
 * ChooseFolder both finish in TakeChosenPath, so a rejected or cancelled choice leaves the
 * caller's path as it was. RouteMciNotificationsToDialogs installs a handler that turns MCI
 * notifications into messages posted to dialogs.
 */
#include "common/dialog_support.h"

#include "platform/mci.h"

#include "common/config_file.h"
#include "common/path_ops.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/string_ids.h"
#include "platform/strings.h"

namespace common {
namespace {

// Buffer sizes in characters with the terminator counted, so a path may hold at most 259
// characters.
constexpr size_t kPathBuffer = 260;
constexpr size_t kTipBuffer = 150;
constexpr size_t kFilterBuffer = 80;

// Id 0 stands for "no string" and gives the empty text without a resource lookup; any other id is
// loaded with the given buffer size.
std::string LoadText(uint16_t id, size_t size) {
  return id == 0 ? std::string() : platform::resources::LoadString(id, size);
}

// Message boxes and choosers are owned by whichever dialog is active when they open.
ui::Dialog* Owner() {
  return ui::ActiveDialog();
}

// The chosen path must fit the caller's buffer: a cut path would name another file.
bool TakeChosenPath(const std::string& chosen, std::string& path) {
  // For example, a chosen path of 260 characters is refused with a message box and path is
  // untouched; 259 characters are accepted.
  if (chosen.size() >= kPathBuffer) {
    ui::MessageBox(Owner(), LoadText(strings::kPathTooLong, 150),
                   LoadText(strings::kProductName, 80), platform::kMbIconExclamation);
    return false;
  }
  path = chosen;
  return true;
}

}  // namespace

// Adds the result of SetIcon for each id that has a button; ids without a button add nothing and
// raise no error.
int SetButtonIcons(ui::Dialog& dialog, std::initializer_list<int> ids) {
  int shown = 0;
  for (int id : ids)
    if (ui::Button* button = dialog.GetButton(id)) shown += button->SetIcon();
  return shown;
}

void AddTooltips(ui::Dialog& dialog, std::initializer_list<std::pair<int, uint16_t>> tools) {
  // Tooltips are activated before any tool is added; a string id of 0 gives a tool with empty tip
  // text.
  dialog.ActivateTooltips(true);
  for (const auto& [control, stringId] : tools)
    dialog.AddTool(control, LoadText(stringId, kTipBuffer));
}

void RestoreWindowPosition(ui::Dialog& dialog, std::string_view section) {
  WindowRect rect;
  // With no stored position the dialog stays where it is. Only left and top are used, so the
  // dialog keeps its own size before being clamped.
  if (!ReadWindowPosition(section, &rect)) return;
  dialog.MoveWindow(rect.left, rect.top);
  KeepWindowOnScreen(dialog);
}

WindowRect DialogWindowRect(const ui::Dialog& dialog) {
  ui::Rect r = dialog.WindowRect();
  return WindowRect{r.left, r.top, r.right, r.bottom};
}

void SaveWindowPosition(const ui::Dialog& dialog, std::string_view section) {
  common::SaveWindowPosition(section, DialogWindowRect(dialog));
}

// Left below 0 wins over the right-edge check; otherwise the window shifts left by the overhang.
// With width 1920, left 1700 and right 2020 give left 1600 and right 1920. A window wider than the
// screen with left 0 and right 2000 ends at left -80, because only one correction is made per
// axis. The vertical axis works the same way.
ui::Rect OnScreenRect(const ui::Rect& rect, int screenWidth, int screenHeight) {
  int left = rect.left, top = rect.top;
  if (left < 0) {
    left = 0;
  } else if (rect.right > screenWidth) {
    left -= rect.right - screenWidth;
  }
  if (top < 0) {
    top = 0;
  } else if (rect.bottom > screenHeight) {
    top -= rect.bottom - screenHeight;
  }
  return {left, top, left + rect.width(), top + rect.height()};
}

void KeepWindowOnScreen(ui::Dialog& dialog) {
  ui::ScreenInfo screen = ui::Screen();
  ui::Rect moved = OnScreenRect(dialog.WindowRect(), screen.width, screen.height);
  // MoveWindow is called only when clamping changed the rectangle.
  if (!(moved == dialog.WindowRect())) dialog.MoveWindow(moved.left, moved.top);
}

std::string HelpFilePath() {
  std::string name = LoadText(strings::kHelpFileName, kPathBuffer);
  // An empty help file name makes ShowHelp return 0 without calling WinHelp.
  if (name.empty()) return name;
  std::string directory = platform::ProgramFile();
  // StripFileName cuts the program path back to its directory, and JoinPath puts the name after
  // it.
  StripFileName(directory);
  return JoinPath(directory, name);
}

int ShowHelp(ui::Dialog* dialog, uint32_t command, uint32_t data) {
  std::string path = HelpFilePath();
  if (path.empty()) return 0;
  return ui::WinHelp(dialog, path, command, data) ? 1 : 0;
}

std::string LoadFilterString(uint16_t id, size_t bufferSize) {
  std::string text = LoadText(id, bufferSize);
  if (text.empty()) return text;
  // For example, "All files|*.*|" has separator '|' and becomes "All files\0*.*\0"; the separator
  // itself is never kept.
  char separator = text.back();
  for (char& c : text)
    if (c == separator) c = '\0';
  return text;
}

int ChooseFile(std::string& path, bool open, uint16_t filterId, uint16_t titleId,
               uint32_t extraFlags) {
  ui::FileChooser request;
  request.open = open;
  request.path = path;
  request.title = LoadText(titleId, kPathBuffer);
  request.confirmOverwrite = true;
  // Of extraFlags only kOfnFileMustExist is read; overwrite confirmation is always requested.
  request.mustExist = (extraFlags & kOfnFileMustExist) != 0;
  // The filter pairs: name, pattern, name, pattern, ... up to the empty entry.
  std::string filter = LoadFilterString(filterId, kFilterBuffer);
  // Each pass takes one name and one pattern. The loop stops at an empty name or at a name with no
  // zero after its pattern. For "All files\0*.*\0" (size 14) it adds {"All files", "*.*"}, then at
  // becomes 14 and the loop ends.
  size_t at = 0;
  while (at < filter.size()) {
    size_t nameEnd = filter.find('\0', at);
    if (nameEnd == std::string::npos || nameEnd == at) break;
    size_t patternEnd = filter.find('\0', nameEnd + 1);
    if (patternEnd == std::string::npos) break;
    request.filters.push_back(
        {filter.substr(at, nameEnd - at), filter.substr(nameEnd + 1, patternEnd - nameEnd - 1)});
    at = patternEnd + 1;
  }
  std::string chosen;
  // Cancel or failure of the chooser returns 0 with path as it came in.
  if (!ui::ChooseFileDialog(Owner(), request, &chosen)) return 0;
  return TakeChosenPath(chosen, path) ? 1 : 0;
}

int ChooseFolder(std::string& path, uint16_t titleId) {
  ui::FileChooser request;
  request.open = true;
  request.folder = true;
  request.mustExist = true;
  request.path = path;
  request.title = LoadText(titleId, kPathBuffer);
  std::string chosen;
  if (!ui::ChooseFileDialog(Owner(), request, &chosen)) return 0;
  // The folder without a trailing separator ("/" stays itself).
  while (chosen.size() > 1 && (chosen.back() == '/' || chosen.back() == '\\')) chosen.pop_back();
  return TakeChosenPath(chosen, path) ? 1 : 0;
}

// For example, "/opt/app/vidprobe.exe" gives "vidprobe". The dot is searched only after the
// directory is cut, and a dot at position 0 (".name") keeps the whole name.
std::string ApplicationTitle() {
  std::string name = platform::ProgramFile();
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void RouteMciNotificationsToDialogs() {
  // A window handle that maps to no dialog drops the notification. Posting queues the message, so
  // the dialog handles it in its own message loop rather than inside this callback.
  platform::mci::SetNotifyHandler([](uintptr_t window, uint32_t flag, uint32_t deviceId) {
    if (ui::Dialog* dialog = ui::Dialog::FromHandle(window))
      dialog->PostMessage(platform::mci::MM_MCINOTIFY, flag, deviceId);
  });
}

}  // namespace common
