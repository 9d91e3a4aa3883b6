/*
 * Drives a program's dialogs without a display from a parsed script. Run installs the backend and
 * starts the program, and each modal loop the program enters takes the script's actions one at a
 * time through Perform until its dialog ends. Message boxes, choosers, print and help calls are
 * written as output lines. Prompts are answered from queues, one per prompt kind, which answer
 * actions fill either ahead of time or from the answer lines right after the action that prompts.
 * The first script error is reported once and sets aborting_. After that, prompts get Cancel-like
 * answers and modal loops end with IDCANCEL so the program unwinds, and Run returns 2.
 */
#include "platform/ui/headless.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>

#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/tasks.h"

namespace ui {
namespace {

using script::Action;
using script::Prompt;
using script::Verb;

// System commands from this number on are the window system's own (close, move, ...); below it
// a dialog offers only the entries it appended to its system menu.
constexpr uint32_t kFirstWindowSystemCommand = 0xF000;

// The print answer that chooses the recording printer instead of a PDF file.
constexpr std::string_view kRecorderAnswer = "recorder";

// The buttons of a message box type (the low four bits of its style), and the answer that a box
// gets while a run is being aborted: Cancel or No where the box has them, else its first button.
struct BoxType {
  // In the order MessageBoxButtons gives them; MessageBox accepts a scripted answer only if it is
  // one of these.
  std::vector<int> buttons;
  int abortAnswer;
};

// Cancel is looked for before No, so a Yes/No/Cancel box aborts with Cancel and a Yes/No box with
// No, while an OK-only box keeps its first button. front() is read, so the style must map to at
// least one button.
BoxType BoxTypeOf(unsigned style) {
  std::span<const int> buttons = platform::MessageBoxButtons(style);
  BoxType type{{buttons.begin(), buttons.end()}, buttons.front()};
  for (int answer : {platform::kIdCancel, platform::kIdNo})
    if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) {
      type.abortAnswer = answer;
      break;
    }
  return type;
}

// Output lines are UTF-8, while program texts are single-byte, so every text shown goes through
// here.
std::string Utf8(std::string_view ansi) {
  return platform::AnsiToUtf8(ansi);
}

// A box's text on one line: each line break (CR LF, LF or CR) written as \n.
std::string OneLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR followed by LF counts as one break: "a\r\nb\rc" becomes a, backslash-n, b, backslash-n,
    // c.
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (text[i] == '\n') {
      out += "\\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// An edit box's CR LF line ends as LF.
std::string PlainLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly followed by LF is dropped, so a lone CR stays in the text; "a\r\nb"
    // becomes "a\nb".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// On failure the path comes back as given; lexically_normal removes "." and ".." segments without
// touching the filesystem.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

std::string DialogName(const Dialog& dialog) {
  return Utf8(dialog.templateName());
}

}  // namespace

HeadlessBackend::HeadlessBackend(std::ostream& out, std::ostream& err) : out_(out), err_(err) {
  // The recorder's calls appear in the same output stream as the rest of the run, each prefixed
  // "printer: ".
  recorder_.trace = [this](const std::string& line) { Line("printer: " + Utf8(line)); };
}

HeadlessBackend* HeadlessBackend::Current() {
  // nullptr also when the installed backend is of another kind.
  return dynamic_cast<HeadlessBackend*>(CurrentBackend());
}

void HeadlessBackend::SetScript(std::vector<Action> actions) {
  actions_ = std::move(actions);
}

// Resets the per-run state (position, line, abort flag, answer queues, held keys) so a backend can
// run again; the loaded script itself is kept.
int HeadlessBackend::Run(const std::function<void()>& program) {
  next_ = 0;
  currentLine_ = 0;
  aborting_ = false;
  for (auto& queue : answers_) queue.clear();
  keysDown_.clear();

  // Installed only for the duration of program(); the previous backend comes back when this goes
  // out of scope.
  const ScopedBackend installed(this);
  program();

  // Answers nobody asked for: the earliest is reported (it was read before any line still left).
  const QueuedAnswer* unused = nullptr;
  Prompt unusedKind = Prompt::Box;
  for (int k = 0; k < script::kPromptKinds; ++k) {
    if (!answers_[k].empty() && (unused == nullptr || answers_[k].front().line < unused->line)) {
      unused = &answers_[k].front();
      unusedKind = static_cast<Prompt>(k);
    }
  }
  if (unused != nullptr) {
    std::string answer(script::PromptName(unusedKind));
    if (unusedKind == Prompt::Box) {
      answer += " " + std::string(script::BoxButtonName(unused->button));
    } else {
      answer += unused->cancel ? std::string(" cancel") : " " + unused->path;
    }
    Fail(unused->line, "answer " + answer + " was not used: no such prompt came");
  } else if (next_ < actions_.size()) {
    Fail(actions_[next_].line, "the program has ended; this line and the rest were not performed");
  }
  // Covers errors during the run and the leftover checks just above.
  return aborting_ ? 2 : 0;
}

void HeadlessBackend::Line(const std::string& text) {
  out_ << text << '\n' << std::flush;
}

void HeadlessBackend::Fail(int line, const std::string& message) {
  // Later errors are dropped, since they usually follow from the first one.
  if (aborting_) return;
  aborting_ = true;
  // Positive lines name the script line; 0 means no action was performed yet, and a negative line
  // comes from CloseAtEnd (-1).
  if (line > 0) {
    err_ << "script line " << line;
  } else {
    err_ << (line == 0 ? "script start" : "script end");
  }
  err_ << ": " << message << '\n' << std::flush;
}

void HeadlessBackend::FailHere(const std::string& message) {
  Fail(currentLine_, message);
}

// ---------------------------------------------------------------------------------------------
// Dialogs and the modal loop

void HeadlessBackend::DialogOpened(Dialog& dialog) {
  Line("open " + DialogName(dialog));
}

void HeadlessBackend::DialogClosed(Dialog& dialog) {
  Line("close " + DialogName(dialog));
}

// Every modal loop reads from the shared next_. A dialog opened from an action's handler therefore
// takes the following actions, and the outer loop goes on after it ends.
void HeadlessBackend::RunModalLoop(Dialog& dialog) {
  for (;;) {
    // Posted messages run first, so the last action's effects settle before the loop checks
    // whether the dialog ended.
    if (!aborting_) RunPostedMessages();
    if (!dialog.IsOpen() || dialog.IsEnding()) return;
    if (aborting_) {
      dialog.EndDialog(IDCANCEL);
      return;
    }
    // The script is used up while this dialog is still open.
    if (next_ == actions_.size()) {
      CloseAtEnd(dialog);
      return;
    }
    Perform(actions_[next_++]);
  }
}

// The script is done and the dialog is still open: it gets Escape's IDCANCEL, and a dialog that
// stays open even so is ended, so that a run always comes to an end.
void HeadlessBackend::CloseAtEnd(Dialog& dialog) {
  // Errors raised while closing are reported as "script end".
  currentLine_ = -1;
  dialog.SendCommand(IDCANCEL);
  if (!aborting_) RunPostedMessages();
  // The dialog's own IDCANCEL handling may keep it open, and the run must still end.
  if (dialog.IsOpen() && !dialog.IsEnding()) dialog.EndDialog(IDCANCEL);
}

bool HeadlessBackend::IsKeyDown(int virtualKey) {
  // Reflects only the key down and key up actions; pressing a key leaves this set unchanged.
  return keysDown_.count(virtualKey) != 0;
}

// ---------------------------------------------------------------------------------------------
// Actions

void HeadlessBackend::Perform(const Action& action) {
  // Set first, so a FailHere in any handler below names this action's line.
  currentLine_ = action.line;
  switch (action.verb) {
    case Verb::Click:
      Click(action);
      break;
    case Verb::Text: {
      Control* control = ReachableControl(action, true);
      if (control == nullptr) return;
      auto* edit = dynamic_cast<EditBox*>(control);
      if (edit == nullptr) {
        FailHere("text: control " + std::to_string(action.id) + " of dialog " +
                 DialogName(control->dialog()) + " is not an edit box");
        return;
      }
      // The digit check below runs on the converted single-byte text; an empty text passes it.
      std::string text = platform::Utf8ToAnsi(action.text);
      if (edit->style() & kReadOnly) {
        FailHere("text: edit box " + std::to_string(action.id) + " is read-only");
        return;
      }
      if (edit->style() & kNumber) {
        for (char c : text) {
          if (c < '0' || c > '9') {
            FailHere("text: edit box " + std::to_string(action.id) + " takes digits only");
            return;
          }
        }
      }
      // A whole new text replaces the old one in a single edit.
      edit->UserEdited(std::move(text));
      break;
    }
    case Verb::Leave:
      if (Control* control = ReachableControl(action, true)) {
        // Leaving any other reachable control sends nothing, but hidden or disabled controls still
        // fail the reach check.
        if (control->kind() == ControlKind::Edit)
          control->dialog().SendCommand(action.id, EN_KILLFOCUS);
      }
      break;
    case Verb::Select:
      Select(action);
      break;
    case Verb::SysCommand: {
      Dialog* dialog = ActiveOrFail(action);
      if (dialog == nullptr) return;
      if (!dialog->enabled()) {
        FailHere("syscommand: dialog " + DialogName(*dialog) + " is disabled");
        return;
      }
      // Commands from 0xF000 up are passed on unchecked; lower ones must match an id in the
      // dialog's system menu.
      if (action.command < kFirstWindowSystemCommand) {
        bool offered = false;
        for (const Dialog::MenuItem& item : dialog->systemMenu())
          offered = offered || static_cast<uint32_t>(item.id) == action.command;
        if (!offered) {
          FailHere("syscommand: the system menu of dialog " + DialogName(*dialog) +
                   " has no entry " + std::to_string(action.command));
          return;
        }
      }
      dialog->Dispatch({WM_SYSCOMMAND, action.command, 0});
      break;
    }
    case Verb::Key:
      PressKey(action);
      break;
    case Verb::Answer:
      Queue(action);
      break;
    case Verb::Dump:
      Dump(action);
      break;
    case Verb::State:
      State(action);
      break;
    case Verb::Tips:
      // With tooltips inactive this lists nothing and reports no error.
      if (Dialog* dialog = ActiveOrFail(action); dialog != nullptr && dialog->tooltipsActive()) {
        for (const Dialog::Tool& tool : dialog->tools())
          Line("tip " + std::to_string(tool.controlId) + ": " + Utf8(tool.text));
      }
      break;
    case Verb::Wait:
      Wait();
      break;
  }
}

// Runs the posted messages until none is left, also those that work under way on other threads
// (a playing device) will still post, as long as the longest wait allows.
void HeadlessBackend::Wait() {
  // The deadline is fixed once for the whole wait. Each WaitForTask waits at most for the time
  // left, and the posted messages run after each wake-up.
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  RunPostedMessages();
  // Waits only while other threads have work under way; with none, a single pass over the posted
  // messages is all a wait does.
  while (platform::tasks::ActiveSources() > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      FailHere("wait: the work under way did not end within " +
               std::to_string(kLongestWait.count()) + " s");
      return;
    }
    platform::tasks::WaitForTask(left);
    RunPostedMessages();
  }
}

Dialog* HeadlessBackend::ActiveOrFail(const Action& action) {
  Dialog* dialog = ActiveDialog();
  if (dialog == nullptr)
    FailHere(std::string(script::VerbName(action.verb)) + ": no dialog is open");
  return dialog;
}

Control* HeadlessBackend::FindControl(const Action& action) {
  Dialog* dialog = ActiveOrFail(action);
  if (dialog == nullptr) return nullptr;
  Control* control = dialog->GetControl(action.id);
  if (control == nullptr) {
    FailHere(std::string(script::VerbName(action.verb)) + ": dialog " + DialogName(*dialog) +
             " has no control " + std::to_string(action.id));
  }
  return control;
}

// The checks run in order (dialog enabled, control enabled, then visible), and only the first that
// fails is reported. Every caller in this file passes true.
Control* HeadlessBackend::ReachableControl(const Action& action, bool mustBeVisible) {
  Control* control = FindControl(action);
  if (control == nullptr) return nullptr;
  std::string what = std::string(script::VerbName(action.verb)) + ": ";
  std::string name =
      "control " + std::to_string(action.id) + " of dialog " + DialogName(control->dialog());
  if (!control->dialog().enabled()) {
    FailHere(what + "dialog " + DialogName(control->dialog()) +
             " is disabled; a user cannot reach its controls");
    return nullptr;
  }
  if (!control->enabled()) {
    FailHere(what + name + " is disabled; a user cannot reach it");
    return nullptr;
  }
  if (mustBeVisible && !control->visible()) {
    FailHere(what + name + " is hidden; a user cannot reach it");
    return nullptr;
  }
  return control;
}

void HeadlessBackend::Click(const Action& action) {
  Control* control = ReachableControl(action, true);
  if (control == nullptr) return;
  auto* button = dynamic_cast<Button*>(control);
  if (button == nullptr) {
    FailHere("click: control " + std::to_string(action.id) + " of dialog " +
             DialogName(control->dialog()) + " is not a button");
    return;
  }
  // A radio button is only set checked here, and a check box toggles its state; push buttons just
  // send the command.
  if (button->kind() == ControlKind::RadioButton) button->SetCheck(true);
  if (button->kind() == ControlKind::CheckBox) button->SetCheck(!button->checked());
  button->dialog().SendCommand(action.id, BN_CLICKED);
}

// Escape and Return as the dialog manager handles them: Escape is IDCANCEL, Return the default
// push button (IDOK when there is none; nothing when it is disabled). Other keys only change
// what IsKeyDown() reports.
void HeadlessBackend::PressKey(const Action& action) {
  switch (action.motion) {
    case script::KeyMotion::Down:
      keysDown_.insert(action.key);
      return;
    case script::KeyMotion::Up:
      keysDown_.erase(action.key);
      return;
    case script::KeyMotion::Press:
      break;
  }
  if (action.key != VK_ESCAPE && action.key != VK_RETURN) return;
  Dialog* dialog = ActiveOrFail(action);
  if (dialog == nullptr) return;
  if (!dialog->enabled()) {
    FailHere("key: dialog " + DialogName(*dialog) + " is disabled; it takes no keys");
    return;
  }
  if (action.key == VK_ESCAPE) {
    dialog->SendCommand(IDCANCEL);
    return;
  }
  // The first default push button decides the outcome. If it is disabled, Return does nothing and
  // does not fall back to IDOK.
  for (const auto& control : dialog->controls()) {
    if (control->kind() == ControlKind::DefPushButton) {
      if (control->enabled()) dialog->SendCommand(control->id());
      return;
    }
  }
  dialog->SendCommand(IDOK);
}

void HeadlessBackend::Select(const Action& action) {
  Control* control = ReachableControl(action, true);
  if (control == nullptr) return;
  auto* list = dynamic_cast<ListControl*>(control);
  std::string name =
      "control " + std::to_string(action.id) + " of dialog " + DialogName(control->dialog());
  if (list == nullptr) {
    FailHere("select: " + name + " is not a list or combo box");
    return;
  }
  // Zero or more selects by position; otherwise the item is looked up by its text.
  int index = action.index;
  if (index >= 0) {
    if (index >= list->Count()) {
      FailHere("select: " + name + " has no item #" + std::to_string(index) + " (it has " +
               std::to_string(list->Count()) + ")");
      return;
    }
  } else {
    std::string wanted = platform::Utf8ToAnsi(action.text);
    // The loop stops at the first match, so items "a", "b", "a" and the text "a" give index 0.
    for (int i = 0; i < list->Count() && index < 0; ++i)
      if (list->At(i) == wanted) index = i;
    if (index < 0) {
      FailHere("select: " + name + " has no item " + action.text);
      return;
    }
  }
  list->UserSelect(index);
}

void HeadlessBackend::Dump(const Action& action) {
  // Uses FindControl, not ReachableControl, so hidden and disabled controls can be dumped as well.
  Control* control = FindControl(action);
  if (control == nullptr) return;
  auto* edit = dynamic_cast<EditBox*>(control);
  // With a file name, the edit's text is written byte for byte: single-byte, with CR LF kept and
  // no UTF-8 conversion.
  if (!action.text.empty()) {
    if (edit == nullptr) {
      FailHere("dump: only an edit box can be written to a file; control " +
               std::to_string(action.id) + " is none");
      return;
    }
    std::ofstream file(action.text, std::ios::binary | std::ios::trunc);
    file.write(edit->text().data(), static_cast<std::streamsize>(edit->text().size()));
    file.close();
    if (!file) FailHere("dump: cannot write " + action.text + ": " + std::strerror(errno));
    return;
  }
  std::string body;
  if (edit != nullptr) {
    body = PlainLineEnds(edit->text());
  } else if (auto* list = dynamic_cast<ListControl*>(control)) {
    // A list dumps one item per line.
    for (int i = 0; i < list->Count(); ++i) body += list->At(i) + "\n";
  } else {
    body = control->text();
  }
  body = Utf8(body);
  // The block always ends with a line break before the closing "---"; an empty body gives "---
  // dump N" followed directly by "---".
  if (!body.empty() && body.back() != '\n') body += '\n';
  out_ << "--- dump " << action.id << '\n' << body << "---\n" << std::flush;
}

void HeadlessBackend::State(const Action& action) {
  // Reads a control's state even when it is hidden or disabled, giving for example "state 5
  // enabled hidden checked".
  Control* control = FindControl(action);
  if (control == nullptr) return;
  std::string line = "state " + std::to_string(action.id);
  line += control->enabled() ? " enabled" : " disabled";
  if (!control->visible()) line += " hidden";
  if (auto* button = dynamic_cast<Button*>(control)) {
    bool checkable =
        button->kind() == ControlKind::RadioButton || button->kind() == ControlKind::CheckBox;
    if (checkable && button->checked()) line += " checked";
    if (!button->icon().empty()) line += " icon " + Utf8(button->icon());
  }
  if (auto* list = dynamic_cast<ListControl*>(control); list != nullptr && list->Selection() >= 0)
    line += " selected " + Utf8(list->At(list->Selection()));
  Line(line);
}

// ---------------------------------------------------------------------------------------------
// Prompts

void HeadlessBackend::Queue(const Action& action) {
  // Answers of each prompt kind are used in the order the script gives them.
  answers_[static_cast<int>(action.prompt)].push_back(
      {action.line, action.cancel, action.button, action.text});
}

bool HeadlessBackend::TakeAnswer(Prompt kind, const std::string& prompt, QueuedAnswer* answer) {
  auto& queue = answers_[static_cast<int>(kind)];
  // Answers may also follow the action that brings up the prompt.
  while (queue.empty() && next_ < actions_.size() && actions_[next_].verb == Verb::Answer) {
    const Action& next = actions_[next_++];
    // A missing answer is then reported at the last answer line consumed.
    currentLine_ = next.line;
    Queue(next);
  }
  if (queue.empty()) {
    FailHere("no answer for the prompt " + prompt);
    return false;
  }
  *answer = std::move(queue.front());
  queue.pop_front();
  return true;
}

int HeadlessBackend::MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                                unsigned style) {
  BoxType type = BoxTypeOf(style);
  // After an error, boxes are answered without output and without reading the script.
  if (aborting_) return type.abortAnswer;
  std::string shown = "box: " + Utf8(caption) + ": " + OneLine(Utf8(text));
  Line(shown);
  QueuedAnswer answer;
  if (!TakeAnswer(Prompt::Box, shown, &answer)) return type.abortAnswer;
  for (int button : type.buttons)
    if (button == answer.button) return button;
  std::string buttons;
  for (int button : type.buttons)
    buttons += (buttons.empty() ? "" : ", ") + std::string(script::BoxButtonName(button));
  // Reported at the answer's line, not the prompting action's, because the answer is what failed
  // to fit.
  Fail(answer.line, "answer box " + std::string(script::BoxButtonName(answer.button)) +
                        " does not fit " + shown + " (its buttons: " + buttons + ")");
  return type.abortAnswer;
}

bool HeadlessBackend::ChooseFile(Dialog* owner, const FileChooser& request, std::string* path) {
  if (aborting_) return false;
  Prompt kind = request.folder ? Prompt::Folder : Prompt::File;
  // Errors name the prompt by this shorter text, while the output line also carries the suggestion
  // and filters.
  std::string shown = std::string(script::PromptName(kind)) + ": " + Utf8(request.title);
  // What the chooser offers: the path it opens at and the filters' names, the first chosen.
  std::string offered = shown;
  if (!request.path.empty()) offered += " | suggested " + Utf8(request.path);
  for (size_t i = 0; i < request.filters.size(); ++i)
    offered += (i == 0 ? " | filters " : ", ") + Utf8(request.filters[i].name);
  Line(offered);
  QueuedAnswer answer;
  if (!TakeAnswer(kind, shown, &answer) || answer.cancel) return false;
  // Made absolute before the existence check, so relative script paths resolve against the current
  // directory.
  std::string chosen = AbsolutePath(answer.path);
  if (request.mustExist) {
    std::error_code ec;
    bool fits = request.folder ? std::filesystem::is_directory(chosen, ec)
                               : std::filesystem::is_regular_file(chosen, ec);
    if (!fits) {
      Fail(answer.line, "answer " + std::string(script::PromptName(kind)) + " " + answer.path +
                            ": " + (request.folder ? "no such folder" : "no such file") + ", and " +
                            shown + " takes only an existing one");
      return false;
    }
  }
  *path = platform::Utf8ToAnsi(chosen);
  // A name without an extension is saved under the first filter, which the chooser selects.
  if (!request.open && !request.folder && !request.filters.empty())
    *path = WithDefaultExtension(*path, request.filters.front());
  return true;
}

bool HeadlessBackend::TakePrintAnswer(std::string* pdfPath) {
  // Hands back the absolute path in UTF-8, without converting it to single-byte text.
  if (aborting_) return false;
  Line("print");
  QueuedAnswer answer;
  if (!TakeAnswer(Prompt::Print, "print", &answer) || answer.cancel) return false;
  *pdfPath = AbsolutePath(answer.path);
  return true;
}

bool HeadlessBackend::PrintDialog(Dialog* owner, uint32_t flags, std::unique_ptr<PrinterDC>* dc) {
  if (aborting_) return false;
  Line("print");
  QueuedAnswer answer;
  if (!TakeAnswer(Prompt::Print, "print", &answer) || answer.cancel) return false;
  // "recorder" is matched exactly; any other answer is treated as a PDF path.
  if (answer.path == kRecorderAnswer) {
    *dc = recorder_.NewDC();
  } else if (pdfPrinter_) {
    *dc = pdfPrinter_(AbsolutePath(answer.path));
  }
  // True even when no printer was made; *dc is then left as it was.
  return true;
}

bool HeadlessBackend::Help(Dialog* owner, std::string_view helpFile, uint32_t command,
                           uint32_t data) {
  size_t slash = helpFile.find_last_of("/\\");
  // Only the file's base name is written, so the output does not depend on where the help file
  // lives.
  std::string_view name = slash == std::string_view::npos ? helpFile : helpFile.substr(slash + 1);
  std::string commandName = command == HELP_CONTEXT ? "HELP_CONTEXT"
                            : command == HELP_QUIT  ? "HELP_QUIT"
                                                    : std::to_string(command);
  Line("help: " + Utf8(name) + " " + commandName + " " + std::to_string(data));
  return true;
}

// ---------------------------------------------------------------------------------------------
// The session

HeadlessSession::HeadlessSession(std::ostream& out, std::ostream& err)
    : backend_(std::make_unique<HeadlessBackend>(out, err)) {}

HeadlessSession::~HeadlessSession() = default;

bool HeadlessSession::LoadScript(std::string_view path, std::string* error) {
  std::string text;
  if (path == "-") {
    // "-" reads the whole of standard input; only a hard read error counts as failure.
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
      loaded_ = false;
      *error = "cannot read the script from standard input";
      return false;
    }
  } else {
    std::ifstream file{std::string(path), std::ios::binary};
    if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Checked after reading; a file that did not open leaves text empty and fails here with
    // errno's reason.
    if (!file.is_open() || file.bad()) {
      loaded_ = false;
      *error = "cannot read the script " + std::string(path) + ": " + std::strerror(errno);
      return false;
    }
  }
  return LoadScriptText(text, error);
}

bool HeadlessSession::LoadScriptText(std::string_view text, std::string* error) {
  std::vector<Action> actions;
  script::ParseError problem;
  loaded_ = script::ParseScript(text, &actions, &problem);
  if (!loaded_) *error = "script line " + std::to_string(problem.line) + ": " + problem.message;
  // The parsed actions are stored even when parsing failed, but Run refuses to start while loaded_
  // is false.
  backend_->SetScript(std::move(actions));
  return loaded_;
}

void HeadlessSession::SetScreen(ScreenInfo screen) {
  backend_->SetScreen(screen);
}

int HeadlessSession::Run(const std::function<void()>& program) {
  // A failed load gives the same code, 2, as a script error during the run.
  if (!loaded_) return 2;
  return backend_->Run(program);
}

}  // namespace ui
