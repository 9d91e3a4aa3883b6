/*
 * Keeps the state of dialogs and their controls, and tells the installed backend about each
 * change; without a backend, the model still works, but nothing is shown and the prompts answer as
 * refusals or defaults. One process-wide State holds the backend, the open dialogs in opening
 * order, a map from handle to dialog, and the queue of posted messages. A dialog's Open builds its
 * controls from its template, registers it, runs OnInitDialog and then tells the backend; Destroy
 * undoes this in reverse, and messages still queued for its handle are later dropped. Messages are
 * delivered either at once through Dispatch or later by RunPostedMessages, and both routes reach
 * the same virtual handlers.
 */
#include "platform/ui/ui.h"

#include "platform/tasks.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/message_box.h"
#include "platform/ui/ui_resources.h"

namespace ui {
namespace {

// SetIcon cuts a button's caption to this many characters when it is asked for the icon its
// caption names.
constexpr size_t kIconNameChars = 39;  // an icon button's caption names its icon in 39 characters

// Non-client sizes of a captioned dialog frame, in pixels.
constexpr int kFrame = 3;
// Build adds these to the client size of a captioned dialog: a 200 x 100 client becomes a 206 x
// 125 window.
constexpr int kCaptionBar = 19;

// A queued message keeps the dialog's handle, not a pointer, so a dialog destroyed before delivery
// is found missing by FromHandle and its messages are skipped.
struct Posted {
  uintptr_t handle;
  Message message;
};

// The only instance lives in S(); open doubles as the stacking order, and waitCursors counts the
// WaitCursor objects alive now.
struct State {
  Backend* backend = nullptr;
  std::vector<Dialog*> open;
  std::map<uintptr_t, Dialog*> byHandle;
  std::deque<Posted> posted;
  // Handles only grow, so a dialog opened again gets a new one and messages posted to its earlier
  // window find no dialog.
  uintptr_t nextHandle = 0x100;
  int waitCursors = 0;
};

State& S() {
  static State state;
  return state;
}

// The 64-bit product cannot overflow for int inputs. Example: MulDiv(5, 6, 4) gives (30 + 2) / 4 =
// 8, and MulDiv(-5, 6, 4) gives (-30 - 2) / 4 = -8. Here it is only called with denominators 4 and
// 8.
int MulDiv(int value, int numerator, int denominator) {
  int64_t product = int64_t{value} * numerator;
  // Rounds half away from zero, as the window system converts dialog units.
  int64_t half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

// The bounds test comes first, so a CR in the last position is never read as a line end.
bool IsCrLf(const std::string& text, size_t i) {
  return i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Controls

Control::Control(Dialog& dialog, const ControlTemplate& t)
    : text_(t.text),
      dialog_(dialog),
      id_(t.id),
      kind_(t.kind),
      style_(t.style),
      layout_(t),
      enabled_((t.style & kDisabled) == 0),
      visible_((t.style & kHidden) == 0) {}

void Control::SetText(std::string text) {
  text_ = std::move(text);
  Changed();
}

// Setting the same state again returns early, so the backend hears nothing.
void Control::Enable(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  Changed();
}

void Control::Show(bool show) {
  if (visible_ == show) return;
  visible_ = show;
  Changed();
}

void Control::Changed() {
  if (dialog_.IsOpen() && S().backend != nullptr) S().backend->ControlChanged(*this);
}

// Unchecking touches only this button; only checking a radio button affects others.
void Button::SetCheck(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  // Checking a radio button clears the others of its group: the run of radio buttons around
  // it, from one that starts a group up to the next one that starts a group.
  if (checked && kind() == ControlKind::RadioButton) {
    const auto& all = dialog().controls();
    size_t self = 0;
    while (self < all.size() && all[self].get() != this) ++self;
    // Walks back until a control that starts a group, or until the control before is not a radio
    // button. Example: for R1 (group), R2, R3, R4 (group), checking R3 walks back to R1 and clears
    // R1 and R2, and the loop stops at R4.
    size_t first = self;
    while (first > 0 && (all[first]->style() & kGroup) == 0 &&
           all[first - 1]->kind() == ControlKind::RadioButton)
      --first;
    for (size_t i = first; i < all.size() && all[i]->kind() == ControlKind::RadioButton; ++i) {
      if (i != first && (all[i]->style() & kGroup) != 0) break;
      // The cast holds because Build makes a Button for every RadioButton kind.
      auto* other = static_cast<Button*>(all[i].get());
      if (other != this && other->checked_) {
        other->checked_ = false;
        // The cleared buttons notify the backend before this button's own Changed below.
        other->Changed();
      }
    }
  }
  Changed();
}

int Button::SetIcon(std::string_view name) {
  // With no name, the first kIconNameChars characters of the caption name the icon.
  std::string wanted(name.empty() ? std::string_view(text()).substr(0, kIconNameChars) : name);
  icon_.clear();
  // An unknown icon leaves icon_ empty, so the caption shows and 0 is returned; the backend is
  // notified either way.
  if (FindIcon(wanted)) icon_ = wanted;
  Changed();
  return icon_.empty() ? 0 : 1;
}

void Button::ClearIcon() {
  if (icon_.empty()) return;
  icon_.clear();
  Changed();
}

// lineStarts_ always holds 0 first, then the index just past each CR LF: "ab\r\ncd" gives {0, 4}.
void EditBox::RebuildLines() {
  lineStarts_.assign(1, 0);
  for (size_t i = 0; i + 1 < text_.size(); ++i)
    if (IsCrLf(text_, i)) lineStarts_.push_back(i + 2);
}

void EditBox::SetText(std::string text) {
  text_ = std::move(text);
  RebuildLines();
  selStart_ = selEnd_ = 0;
  // A replacement tells the backend to reread the whole text instead of an appended tail.
  change_ = {true, 0};
  Changed();
}

void EditBox::Append(std::string_view text) {
  if (text.empty()) return;
  size_t old = text_.size();
  text_.append(text);
  // A CR at the old end may pair with an LF at the start of the new text.
  for (size_t i = old == 0 ? 0 : old - 1; i + 1 < text_.size(); ++i)
    if (IsCrLf(text_, i)) lineStarts_.push_back(i + 2);
  // While a replacement is pending, the count stays 0, since the backend rereads everything
  // anyway.
  if (!change_.replaced) change_.appended += text.size();
  Changed();
}

int EditBox::LineCount() const {
  return static_cast<int>(lineStarts_.size());
}

int EditBox::LineIndex(int line) const {
  if (line < 0 || line >= LineCount()) return -1;
  return static_cast<int>(lineStarts_[static_cast<size_t>(line)]);
}

int EditBox::LineLength(int line) const {
  if (line < 0 || line >= LineCount()) return 0;
  size_t start = lineStarts_[static_cast<size_t>(line)];
  size_t end =
      line + 1 < LineCount() ? lineStarts_[static_cast<size_t>(line) + 1] - 2 : text_.size();
  return static_cast<int>(end - start);
}

std::string EditBox::Line(int line, size_t maxChars) const {
  if (line < 0 || line >= LineCount()) return std::string();
  size_t length = static_cast<size_t>(LineLength(line));
  return text_.substr(lineStarts_[static_cast<size_t>(line)], std::min(length, maxChars));
}

int EditBox::LineFromChar(size_t index) const {
  auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), index);
  return static_cast<int>(it - lineStarts_.begin()) - 1;
}

void EditBox::SetSelection(size_t start, size_t end) {
  // Both ends are clamped to the text and put in order, so SetSelection(9, 2) on a 5-character
  // text gives (2, 5).
  selStart_ = std::min(start, text_.size());
  selEnd_ = std::min(end, text_.size());
  if (selStart_ > selEnd_) std::swap(selStart_, selEnd_);
  Changed();
}

void EditBox::ScrollCaret() {
  // These counters only grow; the backend can compare them with the last value it saw to spot new
  // requests.
  ++scrollRequests_;
  Changed();
}

void EditBox::UpdateNow() {
  ++updateRequests_;
  Changed();
}

// Unlike SetText, this keeps the selection, clamped to the new length. It does not call Changed,
// and the dialog gets EN_CHANGE at once, before this returns.
void EditBox::UserEdited(std::string text) {
  text_ = std::move(text);
  RebuildLines();
  selStart_ = std::min(selStart_, text_.size());
  selEnd_ = std::min(selEnd_, text_.size());
  change_ = {true, 0};
  dialog().SendCommand(id(), EN_CHANGE);
}

EditBox::Change EditBox::TakeChange() {
  Change change = change_;
  change_ = {false, 0};
  return change;
}

ListControl::ListControl(Dialog& dialog, const ControlTemplate& t)
    : Control(dialog, t), items_((t.style & kSort) != 0) {}

int ListControl::Add(std::string text) {
  int index = items_.Add(std::move(text));
  Changed();
  return index;
}

int ListControl::Insert(int index, std::string text) {
  int at = items_.Insert(index, std::move(text));
  // kNone means nothing was inserted, so the backend is not told.
  if (at != platform::StringList::kNone) Changed();
  return at;
}

bool ListControl::Remove(int index) {
  bool ok = items_.Remove(index);
  if (ok) Changed();
  return ok;
}

void ListControl::Clear() {
  items_.Clear();
  Changed();
}

int ListControl::FindExact(std::string_view text, int start) const {
  return items_.FindExact(text, start);
}

bool ListControl::Select(int index) {
  bool ok = items_.Select(index);
  if (ok) Changed();
  return ok;
}

bool ListControl::UserSelect(int index) {
  if (!Select(index)) return false;
  // CBN_SELCHANGE has the same value, so combo boxes get their notification from this line too. A
  // failed select sends nothing.
  dialog().SendCommand(id(), LBN_SELCHANGE);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Dialogs

Dialog::Dialog(std::string_view templateName) {
  // With an unknown name, the dialog keeps the name but is marked invalid, so DoModal returns -1
  // and Create false.
  if (const DialogTemplate* t = FindDialogTemplate(templateName)) {
    layout_ = *t;
  } else {
    layout_.name = std::string(templateName);
    valid_ = false;
  }
}

Dialog::Dialog(const DialogTemplate& t) : layout_(t) {}

Dialog::~Dialog() {
  // A dialog object that goes while its window is open: the window goes without the (by now
  // destroyed) derived class's handler.
  if (open_) Destroy(false);
}

// Controls are remade from the template on each Open, so no state of an earlier window carries
// over. Build runs before open_ is set, so the edit boxes' SetText notifies no backend.
void Dialog::Build() {
  controls_.clear();
  for (const ControlTemplate& t : layout_.controls) {
    switch (t.kind) {
      case ControlKind::PushButton:
      case ControlKind::DefPushButton:
      case ControlKind::RadioButton:
      case ControlKind::CheckBox:
        controls_.push_back(std::make_unique<Button>(*this, t));
        break;
      case ControlKind::Edit:
        controls_.push_back(std::make_unique<EditBox>(*this, t));
        static_cast<EditBox*>(controls_.back().get())->SetText(t.text);
        break;
      case ControlKind::ListBox:
      case ControlKind::ComboBox:
        controls_.push_back(std::make_unique<ListControl>(*this, t));
        break;
      default:
        controls_.push_back(std::make_unique<StaticControl>(*this, t));
        break;
    }
  }
  caption_ = layout_.caption;
  Rect client = DialogUnitsToPixels(layout_, layout_.x, layout_.y, layout_.cx, layout_.cy);
  int width = client.width(), height = client.height();
  if (layout_.style & kDsCaption) {
    width += 2 * kFrame;
    height += 2 * kFrame + kCaptionBar;
  }
  ScreenInfo screen = ui::Screen();
  int left = client.left, top = client.top;
  // Example: a 206 x 125 window on the default 1024 x 768 screen is centred at left 409, top 321.
  if ((layout_.style & kDsCenter) || (layout_.x == 0 && layout_.y == 0)) {
    left = (screen.width - width) / 2;
    top = (screen.height - height) / 2;
  }
  rect_ = {left, top, left + width, top + height};
}

// OnInitDialog runs after registration and before the backend hears of the window, so the backend
// first shows the state it set up.
void Dialog::Open(bool modal) {
  State& s = S();
  Build();
  modal_ = modal;
  ending_ = false;
  enabled_ = true;
  handle_ = s.nextHandle++;
  s.byHandle[handle_] = this;
  s.open.push_back(this);
  open_ = true;
  OnInitDialog();
  if (s.backend != nullptr) s.backend->DialogOpened(*this);
}

void Dialog::Destroy(bool notify) {
  State& s = S();
  // OnDestroy runs while the controls still exist; they are cleared only after the backend has
  // been told.
  if (notify) OnDestroy();
  if (s.backend != nullptr) s.backend->DialogClosed(*this);
  open_ = false;
  s.open.erase(std::remove(s.open.begin(), s.open.end(), this), s.open.end());
  s.byHandle.erase(handle_);
  controls_.clear();
  tools_.clear();
  systemMenu_.clear();
  tooltipsActive_ = false;
}

int Dialog::DoModal() {
  if (!valid_ || open_ || S().backend == nullptr) return -1;
  Open(true);
  // If OnInitDialog already called EndDialog, the loop is skipped. The backend's loop returns once
  // IsEnding() is true.
  if (!ending_) S().backend->RunModalLoop(*this);
  // A dialog that destroyed its own window during the loop is already gone.
  if (open_) Destroy(true);
  return result_;
}

bool Dialog::Create() {
  if (!valid_ || open_ || S().backend == nullptr) return false;
  Open(false);
  return true;
}

void Dialog::DestroyWindow() {
  if (open_) Destroy(true);
}

// Only flags the end; the window is destroyed by DoModal once the loop returns.
void Dialog::EndDialog(int result) {
  result_ = result;
  ending_ = true;
}

Control* Dialog::GetControl(int id) const {
  // A linear search returns the first control with the id when ids repeat.
  for (const auto& control : controls_)
    if (control->id() == id) return control.get();
  return nullptr;
}

Button* Dialog::GetButton(int id) const {
  // nullptr both for a missing id and for a control of another class.
  return dynamic_cast<Button*>(GetControl(id));
}
EditBox* Dialog::GetEdit(int id) const {
  return dynamic_cast<EditBox*>(GetControl(id));
}
ListControl* Dialog::GetList(int id) const {
  return dynamic_cast<ListControl*>(GetControl(id));
}

void Dialog::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (open_ && S().backend) S().backend->DialogChanged(*this);
}

void Dialog::MoveWindow(int left, int top) {
  rect_ = {left, top, left + rect_.width(), top + rect_.height()};
  if (open_ && S().backend) S().backend->DialogChanged(*this);
}

void Dialog::EnableWindow(bool enable) {
  enabled_ = enable;
  if (open_ && S().backend) S().backend->DialogChanged(*this);
}

void Dialog::SetIcon(std::string name) {
  icon_ = std::move(name);
  if (open_ && S().backend) S().backend->DialogChanged(*this);
}

void Dialog::ActivateTooltips(bool active) {
  tooltipsActive_ = active;
}

void Dialog::AddTool(int controlId, std::string text) {
  tools_.push_back({controlId, std::move(text)});
  if (open_ && S().backend) S().backend->DialogChanged(*this);
}

void Dialog::AppendSystemMenuItem(int id, std::string text) {
  systemMenu_.push_back({id, std::move(text)});
  if (open_ && S().backend) S().backend->DialogChanged(*this);
}

void Dialog::PostCommand(int id, int notification) {
  // The low 16 bits carry the id and the high 16 bits the notification: id 5 with EN_CHANGE gives
  // 0x03000005.
  uintptr_t wParam = (static_cast<uintptr_t>(notification & 0xFFFF) << 16) | (id & 0xFFFF);
  PostMessage(WM_COMMAND, wParam, 0);
}

void Dialog::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Posting to a closed dialog is dropped, not queued.
  if (!open_) return;
  S().posted.push_back({handle_, {message, wParam, lParam}});
  if (S().backend != nullptr) S().backend->MessagePosted();
}

void Dialog::SendCommand(int id, int notification) {
  uintptr_t wParam = (static_cast<uintptr_t>(notification & 0xFFFF) << 16) | (id & 0xFFFF);
  Dispatch({WM_COMMAND, wParam, 0});
}

void Dialog::Dispatch(const Message& message) {
  // Messages for a closed dialog are dropped, and PreTranslateMessage can take any message before
  // the handlers see it.
  if (!open_ || PreTranslateMessage(message)) return;
  switch (message.message) {
    case WM_COMMAND:
      OnCommand(static_cast<int>(message.wParam & 0xFFFF),
                static_cast<int>((message.wParam >> 16) & 0xFFFF));
      break;
    case WM_SYSCOMMAND:
      OnSysCommand(static_cast<int>(message.wParam));
      break;
    default:
      OnMessage(message);
      break;
  }
}

void Dialog::OnCommand(int id, int notification) {
  // Only BN_CLICKED on IDOK or IDCANCEL ends the dialog, with the id as the result.
  if (notification == BN_CLICKED && (id == IDOK || id == IDCANCEL)) EndDialog(id);
}

Dialog* Dialog::FromHandle(uintptr_t handle) {
  auto it = S().byHandle.find(handle);
  return it == S().byHandle.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// The message queue and the rest of the window system

const std::vector<Dialog*>& OpenDialogs() {
  return S().open;
}

Dialog* ActiveDialog() {
  return S().open.empty() ? nullptr : S().open.back();
}

void RunPostedMessages() {
  State& s = S();
  // The tasks other threads handed over go first: they were posted before the loop came here.
  while (platform::tasks::RunQueued() || !s.posted.empty()) {
    while (!s.posted.empty()) {
      // The message leaves the queue before dispatch, so a handler that posts more, or enters this
      // function again, never sees it a second time.
      Posted next = s.posted.front();
      s.posted.pop_front();
      if (Dialog* dialog = Dialog::FromHandle(next.handle)) dialog->Dispatch(next.message);
    }
  }
}

bool HasPostedMessages() {
  return !S().posted.empty() || platform::tasks::HasQueued();
}

void ProcessPendingEvents() {
  if (S().backend != nullptr) S().backend->ProcessPendingEvents();
  RunPostedMessages();
}

void DiscardKeyboardInput() {
  if (S().backend != nullptr) S().backend->DiscardKeyboardInput();
}

void KeepResponsive() {
  if (S().backend != nullptr) S().backend->KeepResponsive();
}

ScreenInfo Screen() {
  return S().backend != nullptr ? S().backend->Screen() : ScreenInfo{};
}

void Control::SetFocus() {
  if (S().backend != nullptr) S().backend->FocusControl(*this);
}

// The backend's answer comes first; otherwise the control's template position, in pixels, is added
// to the window's top-left corner.
Rect Control::ScreenRect() const {
  Rect rect;
  if (S().backend != nullptr && S().backend->ControlScreenRect(*this, &rect)) return rect;
  const Rect window = dialog_.WindowRect();
  const Rect inside =
      DialogUnitsToPixels(dialog_.layout(), layout_.x, layout_.y, layout_.cx, layout_.cy);
  return {window.left + inside.left, window.top + inside.top, window.left + inside.right,
          window.top + inside.bottom};
}

Rect DialogUnitsToPixels(const DialogTemplate& t, int x, int y, int cx, int cy) {
  // With no backend, the default base units are 6 and 13.
  BaseUnits base = S().backend != nullptr ? S().backend->DialogBaseUnits(t) : BaseUnits{};
  return DialogUnitsToPixels(base, x, y, cx, cy);
}

Rect DialogUnitsToPixels(BaseUnits base, int x, int y, int cx, int cy) {
  // Example with base units 6 and 13: x 10 and cx 50 give left 15 and right 90; y 8 gives top 13.
  int left = MulDiv(x, base.x, 4), top = MulDiv(y, base.y, 8);
  return {left, top, left + MulDiv(cx, base.x, 4), top + MulDiv(cy, base.y, 8)};
}

bool IsKeyDown(int virtualKey) {
  return S().backend != nullptr && S().backend->IsKeyDown(virtualKey);
}

void BringToTop(uintptr_t handle) {
  if (S().backend == nullptr) return;
  // The backend is called for the open dialog with this handle; an unknown handle does nothing.
  for (Dialog* dialog : OpenDialogs())
    if (dialog->handle() == handle) S().backend->BringToTop(*dialog);
}

WaitCursor::WaitCursor() {
  // Only the first of several nested objects turns the cursor on, and only the last one to go
  // turns it off.
  if (S().waitCursors++ == 0 && S().backend != nullptr) S().backend->SetWaitCursor(true);
}

WaitCursor::~WaitCursor() {
  if (--S().waitCursors == 0 && S().backend != nullptr) S().backend->SetWaitCursor(false);
}

bool ChooseFileDialog(Dialog* owner, const FileChooser& request, std::string* path) {
  return S().backend != nullptr && S().backend->ChooseFile(owner, request, path);
}

std::string DefaultExtension(const FileFilter& filter) {
  std::string_view pattern = filter.pattern;
  // "*.txt" gives "txt"; "*.*", "*.txt;*.log" and "*.tar.gz" give nothing, since their extension
  // holds '*', ';' or '.'.
  if (!pattern.starts_with("*.")) return std::string();
  std::string_view extension = pattern.substr(2);
  if (extension.empty() || extension.find_first_of("*?;. ") != std::string_view::npos)
    return std::string();
  return std::string(extension);
}

std::string WithDefaultExtension(std::string path, const FileFilter& filter) {
  const std::string extension = DefaultExtension(filter);
  // Only the part after the last slash or backslash counts, so "C:\\v1.2\\report" becomes
  // "report.txt" under "*.txt". A path ending in a separator has an empty name and stays as it is.
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name =
      std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!extension.empty() && !name.empty() && name.find('.') == std::string_view::npos)
    path += "." + extension;
  return path;
}

bool WinHelp(Dialog* owner, std::string_view helpFile, uint32_t command, uint32_t data) {
  return S().backend != nullptr && S().backend->Help(owner, helpFile, command, data);
}

int MessageBox(Dialog* owner, std::string_view text, std::string_view caption, unsigned style) {
  // Without a backend, the platform's own box answers and the owner is not used.
  if (S().backend == nullptr) return platform::ShowMessageBox(text, caption, style);
  return S().backend->MessageBox(owner, text, caption, style);
}

void SetBackend(Backend* backend) {
  S().backend = backend;
  if (backend == nullptr) {
    // Removing the backend also removes the handler, so the platform's boxes stop reaching a
    // backend that may be gone.
    platform::SetMessageBoxHandler(nullptr);
    return;
  }
  // Boxes of the platform layer (the module loader's) are owned by the active dialog.
  platform::SetMessageBoxHandler(
      [backend](std::string_view text, std::string_view caption, unsigned style) {
        // The owner is looked up when each box opens, not when the backend is installed.
        return backend->MessageBox(ActiveDialog(), text, caption, style);
      });
}

Backend* CurrentBackend() {
  return S().backend;
}

}  // namespace ui
