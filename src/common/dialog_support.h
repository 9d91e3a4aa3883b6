// What every dialog of the program shares: icon buttons, tooltips, the remembered window
// position, the help file, keeping a window on the screen, and the file and folder choosers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "common/config_file.h"
#include "platform/ui/ui.h"

namespace common {

// SetButtonIcon for each id: the button shows the icon named by its caption. The number of
// buttons that show an icon.
int SetButtonIcons(ui::Dialog& dialog, std::initializer_list<int> ids);

// Creates and activates the dialog's tooltips: one tool a control, with the tip text of a
// string id.
void AddTooltips(ui::Dialog& dialog, std::initializer_list<std::pair<int, uint16_t>> tools);

// Moves the dialog to the position stored in "WINDOW" of its settings section (when a value of
// exactly 16 bytes is there) and pulls it back onto the screen.
void RestoreWindowPosition(ui::Dialog& dialog, std::string_view section);
// Stores the dialog's window rectangle in "WINDOW" of its settings section.
void SaveWindowPosition(const ui::Dialog& dialog, std::string_view section);
// The dialog's window rectangle in screen pixels, as a position is saved.
WindowRect DialogWindowRect(const ui::Dialog& dialog);

// Pulls a window back onto the screen: a left edge below 0 becomes 0, otherwise a right edge
// beyond the screen moves it left by the excess; the same for top and bottom.
void KeepWindowOnScreen(ui::Dialog& dialog);
// The position KeepWindowOnScreen gives a rectangle on a screen of this size.
ui::Rect OnScreenRect(const ui::Rect& rect, int screenWidth, int screenHeight);

// The help file's full path: string strings::kHelpFileName beside the program; empty when the
// string is empty.
std::string HelpFilePath();
// Opens the help file (HELP_CONTEXT with a context number, HELP_QUIT). 0 when there is no help
// file name, else the help call's result.
int ShowHelp(ui::Dialog* dialog, uint32_t command, uint32_t data);

// String id as a file dialog filter: the string's last character is its separator, and every
// occurrence becomes a zero byte ("All files|*.*|" gives "All files\0*.*\0\0"). At most
// bufferSize characters are loaded; nothing loaded gives the empty text.
std::string LoadFilterString(uint16_t id, size_t bufferSize);

// Extra chooser options, with the values the program's callers pass.
inline constexpr uint32_t kOfnOverwritePrompt = 0x00000002;
inline constexpr uint32_t kOfnHideReadOnly = 0x00000004;
inline constexpr uint32_t kOfnPathMustExist = 0x00000800;
inline constexpr uint32_t kOfnFileMustExist = 0x00001000;

// Asks for a file (open or save kind). 1 when the user confirmed: path then holds the chosen
// full path (at most 259 characters); otherwise 0 and path unchanged.
int ChooseFile(std::string& path, bool open, uint16_t filterId, uint16_t titleId,
               uint32_t extraFlags);
// Asks for a folder. 1 when the user confirmed: path then holds the directory, without a
// trailing separator; otherwise 0 and path unchanged.
int ChooseFolder(std::string& path, uint16_t titleId);

// The application's title for message boxes: the program file's name without its directory and
// extension ("vidprobe").
std::string ApplicationTitle();

// MCI notifications reach the dialog whose handle a command gave as its callback window, as a
// posted MM_MCINOTIFY (wParam the result, lParam the device id). Installed at start.
void RouteMciNotificationsToDialogs();

}  // namespace common
