// Fuzz target for the scripts of the headless backend. Input: a script. It is parsed, and a
// script that parses is run against a small dialog (buttons that ask questions, choose files,
// print, post commands, open a nested dialog or disable the dialog; an edit box, lists, radio
// buttons). Scripts that would write files (dump ID FILE) are only parsed.
// Checked: the parse does not depend on LF or CR LF line ends; the actions' line numbers ascend
// within the text; a run ends with 0 or 2, writes to the error stream exactly when it ends with
// 2, closes every dialog and takes its backend away again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "platform/ui/headless.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace {

// Aborts with the broken invariant on stderr, so libFuzzer records the input as a crash and the
// message says which rule failed.
void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "script invariant broken: %s\n", what);
    std::abort();
  }
}

// Compares every listed Action field, so an LF parse and its CR LF copy count as equal only when
// all of them agree, line numbers included.
bool SameAction(const ui::script::Action& a, const ui::script::Action& b) {
  return a.line == b.line && a.verb == b.verb && a.id == b.id && a.command == b.command &&
         a.text == b.text && a.index == b.index && a.key == b.key && a.motion == b.motion &&
         a.prompt == b.prompt && a.cancel == b.cancel && a.button == b.button;
}

// Sets only id, kind, text and style; every other ControlTemplate field keeps its default.
ui::ControlTemplate C(int id, ui::ControlKind kind, std::string text = {}, uint32_t style = 0) {
  ui::ControlTemplate t;
  t.id = id;
  t.kind = kind;
  t.text = std::move(text);
  t.style = style;
  return t;
}

// The caption repeats the name, and every dialog gets the same 100 by 100 size.
ui::DialogTemplate T(std::string name, std::vector<ui::ControlTemplate> controls) {
  ui::DialogTemplate t;
  t.name = std::move(name);
  t.caption = t.name;
  t.cx = 100;
  t.cy = 100;
  t.controls = std::move(controls);
  return t;
}

// A second modal dialog, reached from Main's button 20 and from its system menu item 16, so
// scripts can drive one dialog over another.
class Nested : public ui::Dialog {
 public:
  Nested()
      : ui::Dialog(T("NESTED", {C(1, ui::ControlKind::DefPushButton, "OK"),
                                C(2, ui::ControlKind::PushButton, "Cancel"),
                                C(30, ui::ControlKind::PushButton, "Ask")})) {}

 protected:
  // Button 30 shows an OK/Cancel box first, then still falls through to the base handler like
  // every other id.
  void OnCommand(int id, int notification) override {
    if (id == 30) ui::MessageBox(this, "Sure?", "Nested", platform::kMbOkCancel);
    ui::Dialog::OnCommand(id, notification);
  }
};

// One control for each kind of action a script can aim at; 36 starts disabled, so scripts also
// meet a control that refuses input.
class Main : public ui::Dialog {
 public:
  Main()
      : ui::Dialog(T("MAIN", {
                                 C(1, ui::ControlKind::DefPushButton, "OK"),
                                 C(2, ui::ControlKind::PushButton, "Cancel"),
                                 C(20, ui::ControlKind::PushButton, "Nested"),
                                 C(30, ui::ControlKind::PushButton, "Ask"),
                                 C(31, ui::ControlKind::PushButton, "Tell"),
                                 C(32, ui::ControlKind::PushButton, "Open"),
                                 C(33, ui::ControlKind::PushButton, "Print"),
                                 C(34, ui::ControlKind::PushButton, "Post"),
                                 C(35, ui::ControlKind::PushButton, "Lock"),
                                 C(36, ui::ControlKind::PushButton, "Off", ui::kDisabled),
                                 C(40, ui::ControlKind::Edit, "", ui::kMultiline),
                                 C(41, ui::ControlKind::Edit, "", ui::kNumber),
                                 C(50, ui::ControlKind::ListBox, "", ui::kSort),
                                 C(51, ui::ControlKind::ComboBox),
                                 C(60, ui::ControlKind::RadioButton, "A", ui::kGroup),
                                 C(61, ui::ControlKind::RadioButton, "B"),
                                 C(62, ui::ControlKind::CheckBox, "C"),
                                 C(70, ui::ControlKind::Text, "Static"),
                                 C(80, ui::ControlKind::PushButton, "Keys"),
                             })) {}

 protected:
  // List 50 is sorted and gets one item of a byte above 0x7F; the tooltip on 30 and system menu
  // item 16 give scripts targets beyond plain controls.
  bool OnInitDialog() override {
    for (const char* item : {"b", "a", "\xE4"}) GetList(50)->Add(item);
    for (const char* item : {"1", "2"}) GetList(51)->Add(item);
    ActivateTooltips(true);
    AddTool(30, "Ask");
    AppendSystemMenuItem(16, "About");
    return true;
  }
  void OnSysCommand(int id) override {
    if (id == 16) Nested().DoModal();
  }
  // path is filled by the file chooser (32) or the print answer (33) and logged only when one of
  // them supplies it.
  void OnCommand(int id, int notification) override {
    std::string path;
    switch (id) {
      case 20:
        Nested().DoModal();
        break;
      case 30:
        ui::MessageBox(this, "Go on?\r\nReally?", "Question", platform::kMbYesNo);
        break;
      case 31:
        platform::ShowMessageBox("Note", "Caption", platform::kMbOk);
        break;
      case 32: {
        ui::FileChooser request;
        request.mustExist = true;
        request.title = "Open";
        if (ui::ChooseFileDialog(this, request, &path)) Log(path);
        break;
      }
      case 33:
        if (auto* backend = ui::HeadlessBackend::Current(); backend->TakePrintAnswer(&path))
          Log(path);
        break;
      case 34:
        // Only a click posts command 34 again; the posted copy arrives with notification 99, takes
        // this case, posts nothing and so ends the chain.
        if (notification == ui::BN_CLICKED) PostCommand(34, 99);
        break;
      case 35:
        // Disables Main itself, so the rest of the script runs against a disabled dialog.
        EnableWindow(false);
        break;
      // Logs the notification code, so changes in the edit box and lists show up in edit 40.
      case 40:
      case 50:
      case 51:
        Log(std::to_string(notification));
        break;
      case 80:
        Log(ui::IsKeyDown(ui::VK_ESCAPE) ? "down" : "up");
        break;
      default:
        ui::Dialog::OnCommand(id, notification);
        break;
    }
  }

 private:
  // Each entry ends with CR LF, one line per event in multiline edit 40.
  void Log(const std::string& text) { GetEdit(40)->Append(text + "\r\n"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<ui::script::Action> actions;
  ui::script::ParseError error;
  bool parsed = ui::script::ParseScript(text, &actions, &error);

  // Newlines plus one for an unterminated last line: "a\nb" counts 2, "a\n" counts 1, and an empty
  // text counts 0.
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  if (!parsed) {
    Check(error.line >= 1 && error.line <= lines, "the error names a line of the script");
    Check(!error.message.empty(), "the error says what is wrong");
  }
  // The check is strict, so no two actions may share a line and none may lie past the last line.
  int previous = 0;
  for (const ui::script::Action& action : actions) {
    Check(action.line > previous && action.line <= lines, "action lines ascend within the text");
    previous = action.line;
  }

  // Only texts without any CR are converted, each LF becoming CR LF ("x\ny" gives "x\r\ny"), so
  // the copy has nothing but CR LF line ends.
  if (text.find('\r') == std::string_view::npos) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::vector<ui::script::Action> again;
    ui::script::ParseError againError;
    bool againParsed = ui::script::ParseScript(crlf, &again, &againError);
    Check(againParsed == parsed, "CR LF line ends parse as LF does");
    // A successful parse must give the same number of actions, compared field by field below; a
    // failed one must give the same line and message.
    Check(parsed ? again.size() == actions.size()
                 : againError.line == error.line && againError.message == error.message,
          "CR LF line ends give the same result");
    for (size_t i = 0; parsed && i < actions.size(); ++i)
      Check(SameAction(actions[i], again[i]), "CR LF line ends give the same actions");
  }

  if (!parsed) return 0;
  // A Dump with text names a file to write, so such scripts are only parsed, never run.
  for (const ui::script::Action& action : actions)
    if (action.verb == ui::script::Verb::Dump && !action.text.empty()) return 0;

  // Both streams are captured; err must stay empty exactly when the run ends with 0.
  std::ostringstream out, err;
  ui::HeadlessSession session(out, err);
  std::string loadError;
  // Loads the original text, not the CR LF copy, and it must load since it has just parsed.
  Check(session.LoadScriptText(text, &loadError), "a parsed script loads");
  // The script drives Main's modal loop; nested dialogs and message boxes it opens must all be
  // closed by the time Run returns.
  int code = session.Run([] { Main().DoModal(); });
  Check(code == 0 || code == 2, "the run ends with 0 or 2");
  Check((code == 2) == !err.str().empty(), "errors are written exactly when the run fails");
  Check(ui::OpenDialogs().empty(), "every dialog is closed");
  Check(ui::CurrentBackend() == nullptr, "the backend is taken away");
  return 0;
}
