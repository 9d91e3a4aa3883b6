// The user interface model: dialogs built from templates, their controls addressed by id, a
// queue of posted messages, modal loops, and the prompts (message boxes, file and folder
// choosers, help). The model holds every control's state; a backend (headless or Qt) shows it
// and feeds the user's input back through the same controls. Program code derives its dialogs
// from ui::Dialog and never sees the backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "platform/string_list.h"
#include "platform/ui/dialog_template.h"

namespace ui {

// Command ids and notification codes, with the values the program's dialogs use. The OK and
// Cancel buttons have the ids of the message box answers of the same names.
inline constexpr int IDOK = platform::kIdOk;
inline constexpr int IDCANCEL = platform::kIdCancel;

inline constexpr int BN_CLICKED = 0;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int EN_SETFOCUS = 0x0100;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;

// Messages that can be posted to a dialog.
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;

// Virtual keys the program asks about.
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;

// Help commands.
inline constexpr uint32_t HELP_CONTEXT = 0x0001;
inline constexpr uint32_t HELP_QUIT = 0x0002;

// Screen pixels (left and top inside, right and bottom outside).
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct ScreenInfo {
  int width = 1024;
  int height = 768;
  int bitsPerPixel = 16;
};

class Dialog;
class PrinterDC;  // platform/ui/print.h

class Control {
 public:
  Control(Dialog& dialog, const ControlTemplate& t);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int id() const { return id_; }
  ControlKind kind() const { return kind_; }
  uint32_t style() const { return style_; }
  const ControlTemplate& layout() const { return layout_; }
  Dialog& dialog() const { return dialog_; }

  // The caption of buttons and static texts, the text of an edit box (CR LF line ends).
  const std::string& text() const { return text_; }
  virtual void SetText(std::string text);

  bool enabled() const { return enabled_; }
  void Enable(bool enable);
  bool visible() const { return visible_; }
  void Show(bool show);
  // Gives the control the keyboard focus.
  void SetFocus();
  // Where the control lies on the screen, in pixels (a window of the test screen laid over it
  // shows in its place).
  Rect ScreenRect() const;

  // Backend: the model changed in a way the backend shows.
  void Changed();

 protected:
  std::string text_;

 private:
  Dialog& dialog_;
  int id_;
  ControlKind kind_;
  uint32_t style_;
  ControlTemplate layout_;
  bool enabled_;
  bool visible_;
};

// Push buttons, radio buttons and check boxes. An icon button is a push button that shows the
// icon resource named by its caption.
class Button : public Control {
 public:
  using Control::Control;
  bool checked() const { return checked_; }
  void SetCheck(bool checked);
  // The icon shown instead of the caption; empty when the caption shows.
  const std::string& icon() const { return icon_; }
  // Shows the named icon (none: the icon named by the caption); 1 if an icon is shown now.
  int SetIcon(std::string_view name = {});
  void ClearIcon();

 private:
  bool checked_ = false;
  std::string icon_;
};

// An edit box. Its text keeps CR LF line ends exactly as the program writes them; a line is a
// run of text ended by CR LF (a lone LF or CR does not break a line, as in the original control).
class EditBox : public Control {
 public:
  using Control::Control;
  void SetText(std::string text) override;
  // Appends at the end; costs time linear in the appended text.
  void Append(std::string_view text);

  size_t size() const { return text_.size(); }
  int LineCount() const;           // at least 1
  int LineIndex(int line) const;   // first character of a line; -1 beyond the last
  int LineLength(int line) const;  // characters of the line without its end
  std::string Line(int line, size_t maxChars) const;  // at most maxChars characters
  int LineFromChar(size_t index) const;

  // Selection as character positions; the caret stands at its end.
  std::pair<size_t, size_t> Selection() const { return {selStart_, selEnd_}; }
  void SetSelection(size_t start, size_t end);
  void ScrollCaret();  // asks the backend to bring the caret into view
  uint64_t scrollRequests() const { return scrollRequests_; }
  // Asks the backend to paint the box now, not when the event loop comes round again: text
  // appended inside a long handler shows at once (what UpdateWindow did for a window).
  void UpdateNow();
  uint64_t updateRequests() const { return updateRequests_; }

  // Backend: the user typed; the whole text is replaced and the selection kept in range.
  void UserEdited(std::string text);
  // What changed since the backend last looked: an append of the last n characters, or a
  // replacement of the whole text.
  struct Change {
    bool replaced = true;
    size_t appended = 0;
  };
  Change TakeChange();

 private:
  void RebuildLines();
  std::vector<size_t> lineStarts_{0};  // character index of each line's first character
  size_t selStart_ = 0;
  size_t selEnd_ = 0;
  uint64_t scrollRequests_ = 0;
  uint64_t updateRequests_ = 0;
  Change change_;
};

// A list box, or a drop-down list combo box: items (sorted when the template says so) and one
// selected item.
class ListControl : public Control {
 public:
  ListControl(Dialog& dialog, const ControlTemplate& t);
  const platform::StringList& items() const { return items_; }
  int Count() const { return items_.Count(); }
  const std::string& At(int index) const { return items_.At(index); }
  int Add(std::string text);
  int Insert(int index, std::string text);
  bool Remove(int index);
  void Clear();
  int FindExact(std::string_view text, int start = platform::StringList::kNone) const;
  int Selection() const { return items_.Selection(); }
  // Selects an item without notifying the dialog (as the program's own calls do).
  bool Select(int index);
  // Backend: the user selected an item; the dialog gets the selection-change notification.
  bool UserSelect(int index);

 private:
  platform::StringList items_;
};

// Static texts, frames, pictures.
class StaticControl : public Control {
 public:
  using Control::Control;
};

// A message posted to a dialog.
struct Message {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

class Dialog {
 public:
  // A dialog from the compiled-in template of this name in the current language.
  explicit Dialog(std::string_view templateName);
  // A dialog from a template the caller holds (tests).
  explicit Dialog(const DialogTemplate& t);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Creates the window, initialises it and runs it until EndDialog; the window is destroyed
  // before this returns. The result is EndDialog's, or -1 when the dialog could not be created
  // (no template).
  int DoModal();
  // Modeless: creates and shows the window; DestroyWindow() ends it.
  bool Create();
  void DestroyWindow();
  void EndDialog(int result);

  bool IsOpen() const { return open_; }
  bool IsEnding() const { return ending_; }
  bool IsModal() const { return modal_; }
  int result() const { return result_; }
  const DialogTemplate& layout() const { return layout_; }
  const std::string& templateName() const { return layout_.name; }

  Control* GetControl(int id) const;
  Button* GetButton(int id) const;
  EditBox* GetEdit(int id) const;
  ListControl* GetList(int id) const;  // list boxes and combo boxes
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  const std::string& caption() const { return caption_; }
  void SetCaption(std::string caption);
  // The window rectangle in screen pixels.
  Rect WindowRect() const { return rect_; }
  // Moves the window without changing its size and brings it to the top.
  void MoveWindow(int left, int top);
  bool enabled() const { return enabled_; }
  void EnableWindow(bool enable);
  // The window's icon (an icon resource name).
  const std::string& icon() const { return icon_; }
  void SetIcon(std::string name);

  // Tooltips: one tool a control, with its tip text.
  struct Tool {
    int controlId;
    std::string text;
  };
  void ActivateTooltips(bool active);
  bool tooltipsActive() const { return tooltipsActive_; }
  void AddTool(int controlId, std::string text);
  const std::vector<Tool>& tools() const { return tools_; }

  // Entries the window system's menu offers besides its own (the About command).
  struct MenuItem {
    int id;
    std::string text;
  };
  void AppendSystemMenuItem(int id, std::string text);
  const std::vector<MenuItem>& systemMenu() const { return systemMenu_; }

  // Posting: the message runs later, from the message loop, through Dispatch().
  void PostCommand(int id, int notification = BN_CLICKED);
  void PostMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

  // Handling: a command (a button, a notification), a system command or another message, as if
  // the window system delivered it now. The message first passes the pre-translation.
  void Dispatch(const Message& message);
  void SendCommand(int id, int notification = BN_CLICKED);

  // An id that identifies this open dialog for callbacks that take a window (MCI notifications).
  uintptr_t handle() const { return handle_; }
  static Dialog* FromHandle(uintptr_t handle);

  // Backend: a slot of its own per dialog.
  void* backendData = nullptr;

 protected:
  // Initialisation after the controls exist and before the window shows; false when the
  // dialog set the focus itself.
  virtual bool OnInitDialog() { return true; }
  // Commands: buttons (BN_CLICKED) and notifications. The default ends the dialog on IDOK and
  // IDCANCEL.
  virtual void OnCommand(int id, int notification);
  virtual void OnSysCommand(int id) {}
  virtual void OnMessage(const Message& message) {}
  // Called as the window is destroyed, while the controls still exist.
  virtual void OnDestroy() {}
  // Every message passes here first; true means it was handled and goes no further.
  virtual bool PreTranslateMessage(const Message& message) { return false; }

 private:
  void Build();
  void Open(bool modal);
  void Destroy(bool notify);

  DialogTemplate layout_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::string caption_;
  std::string icon_;
  Rect rect_;
  bool enabled_ = true;
  bool open_ = false;
  bool ending_ = false;
  bool modal_ = false;
  bool valid_ = true;
  int result_ = 0;
  uintptr_t handle_ = 0;
  bool tooltipsActive_ = false;
  std::vector<Tool> tools_;
  std::vector<MenuItem> systemMenu_;
};

// The dialogs open now, the most recently opened last.
const std::vector<Dialog*>& OpenDialogs();
// The most recently opened dialog still open, or nullptr.
Dialog* ActiveDialog();

// Runs the posted messages until none is left.
void RunPostedMessages();
// True while messages are waiting.
bool HasPostedMessages();
// Lets the window system deliver what is pending (input, repaints) without waiting, then runs
// the posted messages: what a long operation calls between its steps.
void ProcessPendingEvents();
// Drops the keyboard input that is waiting (after Escape ended a run).
void DiscardKeyboardInput();
// What a long operation calls between its steps when the user's input must wait for its end:
// the window system repaints and answers its liveness checks, the input stays queued (the
// Escape key is still seen by IsKeyDown).
void KeepResponsive();

ScreenInfo Screen();
// The dialog font's base units: a dialog unit is baseX / 4 pixels across and baseY / 8 down.
struct BaseUnits {
  int x = 6;
  int y = 13;
};
Rect DialogUnitsToPixels(const DialogTemplate& t, int x, int y, int cx, int cy);
// The same with the given base units.
Rect DialogUnitsToPixels(BaseUnits base, int x, int y, int cx, int cy);

bool IsKeyDown(int virtualKey);

// Brings the program's windows to the front again, in their order (the dialog whose window handle
// this is and those above it), without moving or resizing them, after windows of the test screen
// were shown over them. Nothing for a handle that is no open dialog's.
void BringToTop(uintptr_t handle);

// While one exists, the pointer shows the wait cursor.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// File and folder choosers.
struct FileFilter {
  std::string name;     // "All files"
  std::string pattern;  // "*.*", several separated by ";"
};
struct FileChooser {
  bool open = true;     // open or save kind
  bool folder = false;  // the user picks a folder
  bool mustExist = false;
  bool confirmOverwrite = false;
  std::string path;  // initial file name, or directory for a folder
  std::vector<FileFilter> filters;
  std::string title;
};
// True when the user confirmed; *path then holds the chosen full path.
bool ChooseFileDialog(Dialog* owner, const FileChooser& request, std::string* path);
// The extension a save chooser gives a name typed without one while this filter is chosen: "txt"
// for the one pattern "*.txt"; none for "*.*", "*", a pattern with wildcards in its extension, or
// several patterns.
std::string DefaultExtension(const FileFilter& filter);
// A path chosen in a save chooser under a filter: its default extension added when the file's
// name has no dot (as Qt's default suffix does, so that both backends agree).
std::string WithDefaultExtension(std::string path, const FileFilter& filter);

// Opens the help file at a context (HELP_CONTEXT), or tells the viewer it is no longer needed
// (HELP_QUIT). True when the help system took the call.
bool WinHelp(Dialog* owner, std::string_view helpFile, uint32_t command, uint32_t data);

// A message box owned by a dialog (or by no window); returns the button pressed.
int MessageBox(Dialog* owner, std::string_view text, std::string_view caption, unsigned style);

// What a backend does for the model. The model calls it; it never calls program code except
// through the dialogs' controls and Dispatch().
class Backend {
 public:
  virtual ~Backend() = default;
  virtual BaseUnits DialogBaseUnits(const DialogTemplate& t) { return {}; }
  virtual ScreenInfo Screen() { return {}; }
  // A dialog's window appears (after its initialisation) and goes.
  virtual void DialogOpened(Dialog& dialog) = 0;
  virtual void DialogClosed(Dialog& dialog) = 0;
  // The dialog's caption, position, enabled state or icon changed.
  virtual void DialogChanged(Dialog& dialog) {}
  virtual void ControlChanged(Control& control) {}
  // The control gets the keyboard focus.
  virtual void FocusControl(Control& control) {}
  // Where a control lies on the screen; false leaves it to the dialog's position and layout.
  virtual bool ControlScreenRect(const Control& control, Rect* rect) { return false; }
  // Runs until the dialog ends (IsEnding()): delivers the user's input and the posted messages.
  virtual void RunModalLoop(Dialog& dialog) = 0;
  // A message was posted: the backend's loop is to run RunPostedMessages() soon.
  virtual void MessagePosted() {}
  virtual void ProcessPendingEvents() {}
  virtual void DiscardKeyboardInput() {}
  virtual void KeepResponsive() {}
  virtual bool IsKeyDown(int virtualKey) { return false; }
  virtual void BringToTop(Dialog& dialog) {}
  virtual void SetWaitCursor(bool on) {}
  virtual int MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                         unsigned style) = 0;
  virtual bool ChooseFile(Dialog* owner, const FileChooser& request, std::string* path) = 0;
  virtual bool Help(Dialog* owner, std::string_view helpFile, uint32_t command, uint32_t data) = 0;
  // The print dialog (print.h): true when the user chose to print, with the printer's device
  // context in *dc (none when it could not be made); false when cancelled.
  virtual bool PrintDialog(Dialog* owner, uint32_t flags, std::unique_ptr<PrinterDC>* dc) {
    return false;
  }
};

// Installs the backend (and routes platform::ShowMessageBox to it); nullptr removes it.
void SetBackend(Backend* backend);
Backend* CurrentBackend();

// While it lives, backend is installed; the one before comes back after.
class ScopedBackend {
 public:
  explicit ScopedBackend(Backend* backend) : previous_(CurrentBackend()) { SetBackend(backend); }
  ~ScopedBackend() { SetBackend(previous_); }
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  Backend* previous_;
};

}  // namespace ui
