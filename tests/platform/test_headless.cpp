// The headless backend driven by scripts: a small main dialog with a nested dialog and an About
// box, run under scripts given as text; the printed lines, the errors and the unwinding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/message_box.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"
#include "support/temp_dir.h"
#include "support/test_controls.h"

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;

// What the program saw, in its own single-byte text.
std::vector<std::string> g_trace;

// Switches for one run, all off by default. RunScript copies them into g_options before the
// session starts, so dialogs built inside the session can read them while their handlers run.
struct Options {
  bool boxOnInit = false;    // the main dialog asks a question while it initialises
  bool confirmQuit = false;  // the main dialog asks before it closes on IDCANCEL
  // When set, InnerDialog::Handle drops IDCANCEL instead of passing it on, so the nested dialog
  // stays open. The leftover-dialog test uses this to show that the session ends such a dialog
  // anyway.
  bool innerRefusesCancel = false;
};
// Shared by every test and overwritten by each RunScript call. Tests that build their own session
// keep whatever the last RunScript left here.
Options g_options;

// Keeps the templates below short. Text defaults to empty and style to 0, so a bare C(id, kind) is
// a plain, enabled, visible control.
ControlTemplate C(int id, ControlKind kind, std::string text = {}, uint32_t style = 0) {
  return testsupport::Control(id, kind, std::move(text), style);
}

// Every dialog gets the same size and a caption plus system-menu style. The name is what the
// backend prints in the "open NAME" and "close NAME" lines and uses in error messages such as
// "dialog MAIN has no control 1234".
DialogTemplate T(std::string name, std::string caption, std::vector<ControlTemplate> controls) {
  DialogTemplate t;
  t.name = std::move(name);
  t.caption = std::move(caption);
  t.cx = 180;
  t.cy = 160;
  t.style = ui::kDsCaption | ui::kDsSysMenu;
  t.controls = std::move(controls);
  return t;
}

// Writes one g_trace entry per command, as "NAME id notification", before dispatch. Subclasses
// override Handle rather than OnCommand, so the entry is always written first. The default Handle
// falls back to ui::Dialog::OnCommand, which in these cases ends the dialog on ids 1 and 2 with
// IDOK and IDCANCEL.
class TracedDialog : public ui::Dialog {
 public:
  using ui::Dialog::Dialog;

 protected:
  void OnCommand(int id, int notification) override {
    g_trace.push_back(templateName() + " " + std::to_string(id) + " " +
                      std::to_string(notification));
    Handle(id, notification);
  }
  // The tests use these entries to check the order in which dialogs go away and that each one is
  // destroyed exactly once.
  void OnDestroy() override { g_trace.push_back("destroyed " + templateName()); }
  // This is the fallback that subclasses call for any id they do not handle themselves.
  virtual void Handle(int id, int notification) { ui::Dialog::OnCommand(id, notification); }
};

// Named "100", so opening it prints "open 100". It is shown modally from system command 16. Its
// only button, id 1, closes it, and a script's "click 1" reaches it while it is the innermost open
// dialog.
class AboutDialog : public TracedDialog {
 public:
  AboutDialog() : TracedDialog(T("100", "About", {C(1, ControlKind::DefPushButton, "OK")})) {}
};

class InnerDialog : public TracedDialog {
 public:
  // Ids 3000 to 3003 each test one way a nested dialog can behave: asking two chained boxes,
  // destroying itself, ending with 42, and disabling that ending button. 3002 is the default push
  // button, so "key Return press" ends this dialog with 42 until 3003 disables it.
  InnerDialog()
      : TracedDialog(
            T("INNER", "Inner",
              {C(1, ControlKind::PushButton, "OK"), C(2, ControlKind::PushButton, "Cancel"),
               C(3000, ControlKind::PushButton, "Ask"), C(3001, ControlKind::PushButton, "Vanish"),
               C(3002, ControlKind::DefPushButton, "Go"),
               C(3003, ControlKind::PushButton, "Disarm")})) {}

 protected:
  // Only the ids listed here get special handling; 1, 2 and anything else go to the base, unless
  // IDCANCEL is being refused.
  void Handle(int id, int notification) override {
    if (id == 3000) {
      // The second box is asked only when the first returns IDCANCEL. When unwinding, the first
      // box is answered 2 (IDCANCEL) and the second 7 (No), as
      // UnwindingAnswersEveryPromptWithCancelOrNo expects, and only the first box is printed.
      int first = ui::MessageBox(this, "Sure?", "Inner", platform::kMbOkCancel);
      g_trace.push_back("inner box " + std::to_string(first));
      if (first == ui::IDCANCEL) {
        int second = ui::MessageBox(this, "Discard?", "Inner", platform::kMbYesNo);
        g_trace.push_back("inner second box " + std::to_string(second));
      }
    } else if (id == 3001) {
      // Leaves the modal loop without EndDialog. MainDialog then logs "inner 0", and OnDestroy
      // still runs only once.
      DestroyWindow();
    } else if (id == 3002) {
      EndDialog(42);
    } else if (id == 3003) {
      // With the default button disabled, a later Return press does not end the dialog. The test
      // then needs "click 1", which makes the nested DoModal return 1.
      GetButton(3002)->Enable(false);
    } else if (!(id == ui::IDCANCEL && g_options.innerRefusesCancel)) {
      TracedDialog::Handle(id, notification);
    }
  }
};

class MainDialog : public TracedDialog {
 public:
  // Control 1012 is the read-only log that Log writes to, and 1020 and 1021 are the edit boxes a
  // script types into. Hidden 1033 is reachable only through PostCommand. Controls 1070
  // (disabled), 1071 (hidden) and 1095 (static text) exist so that clicking them is a script
  // error. Control 1099 disables the whole dialog.
  MainDialog()
      : TracedDialog(T("MAIN", "Main",
                       {
                           C(1, ControlKind::DefPushButton, "OK"),
                           C(2, ControlKind::PushButton, "Cancel"),
                           C(9, ControlKind::PushButton, "HELP"),
                           C(1012, ControlKind::Edit, "", ui::kMultiline | ui::kReadOnly),
                           C(1020, ControlKind::Edit),
                           C(1021, ControlKind::Edit, "", ui::kNumber),
                           C(1030, ControlKind::PushButton, "Ask"),
                           C(1031, ControlKind::PushButton, "Nested"),
                           C(1032, ControlKind::PushButton, "Post"),
                           C(1033, ControlKind::PushButton, "Posted", ui::kHidden),
                           C(1036, ControlKind::PushButton, "Module"),
                           C(1040, ControlKind::RadioButton, "A", ui::kGroup),
                           C(1041, ControlKind::RadioButton, "B"),
                           C(1050, ControlKind::CheckBox, "Check"),
                           C(1060, ControlKind::ListBox),
                           C(1061, ControlKind::ComboBox),
                           C(1070, ControlKind::PushButton, "Off", ui::kDisabled),
                           C(1071, ControlKind::PushButton, "Hidden", ui::kHidden),
                           C(1080, ControlKind::PushButton, "Save"),
                           C(1081, ControlKind::PushButton, "Folder"),
                           C(1082, ControlKind::PushButton, "Print"),
                           C(1090, ControlKind::PushButton, "Keys"),
                           C(1095, ControlKind::Text,
                             "Gr\xF6\xDF"
                             "e"),
                           C(1097, ControlKind::PushButton, "Quit help"),
                           C(1098, ControlKind::PushButton, "Finder"),
                           C(1099, ControlKind::PushButton, "Lock"),
                       })) {}

 protected:
  // Runs before "open MAIN" is printed. A box asked here therefore prints its "box:" line first,
  // and if it has no answer, the error is reported as "script start" rather than against a script
  // line.
  bool OnInitDialog() override {
    // Makes "state 9" report "icon HELP", using the button's own text.
    GetButton(9)->SetIcon();
    for (const char* item : {"Alpha", "Beta",
                             "Gr\xFC\xDF"
                             "e"})
      GetList(1060)->Add(item);
    // Item numbers in "select 1061 #N" count from zero. For example, #1 picks "800 x 600", and #2
    // fails with "it has 2".
    for (const char* item : {"640 x 480", "800 x 600"}) GetList(1061)->Add(item);
    // The "tips" action prints one "tip id: text" line per tool, in the order the tools were added
    // here.
    ActivateTooltips(true);
    AddTool(1030, "Ask a question");
    AddTool(2, "Exit Gr\xFC\xDF");
    // Registers entry 16, so "syscommand 16" reaches OnSysCommand. Any unregistered number, such
    // as 17, is a script error.
    AppendSystemMenuItem(16, "About");
    if (g_options.boxOnInit) {
      int answer =
          ui::MessageBox(this, "Your computer will be tested.", "Vidprobe", platform::kMbOkCancel);
      Log("asked " + std::to_string(answer));
    }
    return true;
  }

  // Entry 16 runs the About box modally inside the main dialog's loop. Script actions go to it
  // until it closes, which prints "open 100" and then "close 100".
  void OnSysCommand(int id) override {
    g_trace.push_back("MAIN syscommand " + std::to_string(id));
    if (id == 16) AboutDialog().DoModal();
  }

  void Handle(int id, int notification) override {
    switch (id) {
      case 1030: {
        // The backend prints the CR LF in the text as a literal backslash-n, so every prompt stays
        // on one output line: "box: Question: Go on?\nReally?".
        int answer = ui::MessageBox(this, "Go on?\r\nReally?", "Question", platform::kMbYesNo);
        // Any answer other than Yes, including No, is logged as "no".
        Log(answer == platform::kIdYes ? "yes" : "no");
        break;
      }
      case 1031:
        // The nested modal loop's return value is logged. It is 1 for OK, 42 for the default
        // button 3002, 0 when the dialog destroyed itself, and 2 when the dialog was unwound.
        Log("inner " + std::to_string(InnerDialog().DoModal()));
        break;
      case 1032:
        // The command is queued rather than sent. The cases show it running before the next script
        // action: even a "dump" straight after "click 1032" already contains "posted ran".
        PostCommand(1033);
        break;
      case 1033:
        Log("posted ran");
        break;
      case 1036:
        // A box from the platform layer, not owned by any dialog, is still answered by the script.
        // Its second argument is printed as the caption, and OK gives 1.
        Log("module box " + std::to_string(platform::ShowMessageBox(
                                "Error loading module X.", "/opt/vidprobe",
                                platform::kMbTaskModal | platform::kMbIconHand)));
        break;
      case 1020:
        // Every "text" action sends EN_CHANGE, even with no value given. "text 1020" on its own
        // logs "typed " with an empty text.
        if (notification == ui::EN_CHANGE) Log("typed " + GetEdit(1020)->text());
        // EN_KILLFOCUS comes from the "leave" action.
        if (notification == ui::EN_KILLFOCUS) Log("left 1020");
        break;
      case 1060:
      case 1061:
        // The same notification code serves both the list box (1060) and the combo box (1061). The
        // selected item's text is read back through its index.
        if (notification == ui::LBN_SELCHANGE)
          Log("selected " + GetList(id)->At(GetList(id)->Selection()));
        break;
      case 1080:
      case 1081: {
        ui::FileChooser request;
        // Only 1081 is a folder chooser that opens an existing path. An answered folder that does
        // not exist is then a script error instead of being returned.
        request.folder = id == 1081;
        request.open = id == 1081;
        request.mustExist = id == 1081;
        // The title is what the prompt line prints, for example "file: Save results".
        request.title = id == 1081 ? "Select path of test pictures" : "Save results";
        std::string path;
        // Returns false on "answer file Cancel". On success, the path comes back absolute and
        // normalised, so "sub/../results.txt" becomes the current directory plus "results.txt".
        Log(ui::ChooseFileDialog(this, request, &path) ? "chose " + path : "chooser cancelled");
        break;
      }
      case 1082: {
        std::string pdf;
        // Current() can be null outside a headless run, and the check keeps 1082 from crashing
        // then. TakePrintAnswer yields the scripted answer, normalised the same way, so
        // "/tmp/./out.pdf" is logged as "/tmp/out.pdf". A cancel answer makes it return false.
        ui::HeadlessBackend* backend = ui::HeadlessBackend::Current();
        Log(backend != nullptr && backend->TakePrintAnswer(&pdf) ? "print to " + pdf
                                                                 : "print cancelled");
        break;
      }
      case 1090:
        // Reflects the held state set by "key Escape down" and "key ESC up". It is not tied to any
        // key press sent to the dialog.
        Log(ui::IsKeyDown(ui::VK_ESCAPE) ? "escape down" : "escape up");
        break;
      case 9:
        // Only the file name is printed, whether the path uses slashes or backslashes. Known
        // commands are printed by name (HELP_CONTEXT, HELP_QUIT), and the unknown 11 is printed as
        // a plain number.
        ui::WinHelp(this, "/opt/vidprobe/VIDPRENG.HLP", ui::HELP_CONTEXT, 5376);
        break;
      case 1097:
        ui::WinHelp(this, "C:\\VIDPROBE\\VIDPRENG.HLP", ui::HELP_QUIT, 0);
        break;
      case 1098:
        ui::WinHelp(this, "VIDPRDEU.HLP", 11, 7);
        break;
      case 1099:
        // Disables the dialog itself, not one control. After this, clicks, keys and system
        // commands addressed to MAIN all stop the script with a "dialog MAIN is disabled" error.
        EnableWindow(false);
        break;
      case ui::IDCANCEL:
        // With confirmQuit set, only Yes lets the cancel through. Unwinding still ends the dialog
        // after a No, and a prompt left unanswered at the end of the script is reported as "script
        // end".
        if (g_options.confirmQuit && ui::MessageBox(this, "Really quit?", "Vidprobe",
                                                    platform::kMbYesNo) != platform::kIdYes)
          break;
        TracedDialog::Handle(id, notification);
        break;
      default:
        TracedDialog::Handle(id, notification);
        break;
    }
  }

 private:
  // Each entry ends in CR LF. "dump" prints the log one line per entry without the CR, while a
  // dump to a file keeps the bytes as they are.
  void Log(const std::string& text) { GetEdit(1012)->Append(text + "\r\n"); }
};

// Collects what one RunScript call produced.
struct Outcome {
  bool loaded = false;
  // Run's return value: 0 when the script ran through, and 2 for load errors and script errors in
  // these tests. It stays -1 only if Run is never reached.
  int code = -1;
  std::string out;
  std::string err;
  // Stays false when Run refuses to call the program body, as it does after a failed load.
  bool started = false;
  bool returned = false;  // DoModal of the main dialog came back
  int result = 0;         // what it returned
};

// Resets the trace and the options, then runs the main dialog under a fresh session writing to
// string streams. Run is called even when loading failed, which is how the tests check that the
// body is then skipped.
Outcome RunScript(std::string_view script, Options options = {}) {
  g_trace.clear();
  g_options = options;
  std::ostringstream out, err;
  Outcome outcome;
  {
    // The session lives in this block, so its destructor runs before the streams are read. It also
    // runs before the checks that nothing is left open.
    ui::HeadlessSession session(out, err);
    std::string error;
    outcome.loaded = session.LoadScriptText(script, &error);
    // Load errors come back without a trailing newline. Errors written to the err stream during a
    // run end with one, and both end up in the same field.
    if (!outcome.loaded) outcome.err = error;
    outcome.code = session.Run([&] {
      outcome.started = true;
      outcome.result = MainDialog().DoModal();
      outcome.returned = true;
    });
  }
  outcome.out += out.str();
  outcome.err += err.str();
  // Every run, whether it succeeds or fails, must leave no open dialog and no current backend
  // behind.
  EXPECT_TRUE(ui::OpenDialogs().empty());
  EXPECT_EQ(ui::CurrentBackend(), nullptr);
  return outcome;
}

TEST(Headless, ScriptsAndWhatTheyPrint) {
  struct Case {
    const char* script;
    const char* out;
    int result;  // of the main dialog
  };
  // Each case gives a script, the exact printed output and the value MainDialog().DoModal()
  // returns. Scripts that do not end the main dialog themselves see it closed with IDCANCEL.
  const Case cases[] = {
      // Answers queued before the prompt, or right after the action that brings it up.
      {"click 1030\nanswer box Yes\nanswer box no\nclick 1030\n\ndump 1012\n",
       "open MAIN\n"
       "box: Question: Go on?\\nReally?\n"
       "box: Question: Go on?\\nReally?\n"
       "--- dump 1012\nyes\nno\n---\n"
       "close MAIN\n",
       ui::IDCANCEL},
      // A nested dialog takes the actions while it is open.
      {"click 1031\nclick 3000\nanswer box OK\nclick 1\ndump 1012\nclick 2\n",
       "open MAIN\nopen INNER\nbox: Inner: Sure?\nclose INNER\n--- dump 1012\ninner 1\n---\n"
       "close MAIN\n",
       ui::IDCANCEL},
      // Checks, selections and what state and dump show.
      {"click 1040\nclick 1041\nclick 1050\nselect 1060 Beta\nselect 1061 #1\n"
       "state 1040\nstate 1041\nstate 1050\nstate 1060\nstate 1061\nstate 1070\nstate 1071\n"
       "state 9\nstate 1012\ndump 1060\ndump 1095\ndump 1040\nclick 1050\nstate 1050\n",
       "open MAIN\nstate 1040 enabled\nstate 1041 enabled checked\nstate 1050 enabled checked\n"
       "state 1060 enabled selected Beta\nstate 1061 enabled selected 800 x 600\n"
       "state 1070 disabled\nstate 1071 enabled hidden\nstate 9 enabled icon HELP\n"
       "state 1012 enabled\n--- dump 1060\nAlpha\nBeta\nGr\xC3\xBC\xC3\x9F"
       "e\n---\n"
       "--- dump 1095\nGr\xC3\xB6\xC3\x9F"
       "e\n---\n--- dump 1040\nA\n---\n"
       "state 1050 enabled\nclose MAIN\n",
       ui::IDCANCEL},
      // Posted commands run before the next action; tooltips, help, the system menu.
      {"click 1032\nwait\ndump 1012\ntips\nclick 9\nclick 1097\nclick 1098\nsyscommand 16\n"
       "click 1\n",
       "open MAIN\n--- dump 1012\nposted ran\n---\ntip 1030: Ask a question\n"
       "tip 2: Exit Gr\xC3\xBC\xC3\x9F\nhelp: VIDPRENG.HLP HELP_CONTEXT 5376\n"
       "help: VIDPRENG.HLP HELP_QUIT 0\nhelp: VIDPRDEU.HLP 11 7\nopen 100\nclose 100\n"
       "close MAIN\n",
       ui::IDCANCEL},
      // Edit boxes: typing and leaving.
      {"text 1020 abc\ntext 1020\nleave 1020\ntext 1021 042\ndump 1012\ndump 1021\n",
       "open MAIN\n--- dump 1012\ntyped abc\ntyped \nleft 1020\n---\n--- dump 1021\n042\n---\n"
       "close MAIN\n",
       ui::IDCANCEL},
      // Return presses the default push button, Escape is IDCANCEL.
      {"key Return press\n", "open MAIN\nclose MAIN\n", ui::IDOK},
      {"key ENTER press\n", "open MAIN\nclose MAIN\n", ui::IDOK},
      {"click 1031\nkey Return press\nclick 1031\nclick 3003\nkey Return press\nclick 1\n"
       "dump 1012\n",
       "open MAIN\nopen INNER\nclose INNER\nopen INNER\nclose INNER\n"
       "--- dump 1012\ninner 42\ninner 1\n---\nclose MAIN\n",
       ui::IDCANCEL},
      {"key esc press\n", "open MAIN\nclose MAIN\n", ui::IDCANCEL},
      {"key F1 press\nkey a press\nclick 1\n", "open MAIN\nclose MAIN\n", ui::IDOK},
      // Choosers and the print dialog.
      {"click 1080\nanswer file /tmp/vidprobe results.txt\nclick 1080\nanswer file Cancel\n"
       "click 1081\nanswer folder /\nclick 1082\nanswer print /tmp/./out.pdf\nclick 1082\n"
       "answer print cancel\ndump 1012\n",
       "open MAIN\nfile: Save results\nfile: Save results\n"
       "folder: Select path of test pictures\nprint\nprint\n"
       "--- dump 1012\nchose /tmp/vidprobe results.txt\nchooser cancelled\nchose /\n"
       "print to /tmp/out.pdf\nprint cancelled\n---\nclose MAIN\n",
       ui::IDCANCEL},
      // Boxes of the platform layer go to the scripted user too.
      {"click 1036\nanswer box OK\ndump 1012\n",
       "open MAIN\nbox: /opt/vidprobe: Error loading module X.\n--- dump 1012\nmodule box 1\n---\n"
       "close MAIN\n",
       ui::IDCANCEL},
      // Comments, blank lines, indentation, CR LF line ends.
      {"# a comment\r\n\r\n   \t\r\n  click 1\r\n", "open MAIN\nclose MAIN\n", ui::IDOK},
      {"", "open MAIN\nclose MAIN\n", ui::IDCANCEL},
  };
  // SCOPED_TRACE labels any failure with the script, since all cases share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome o = RunScript(c.script);
    EXPECT_TRUE(o.loaded);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, c.out);
    EXPECT_TRUE(o.returned);
    EXPECT_EQ(o.result, c.result);
  }
}

TEST(Headless, MalformedScriptsDoNotStartTheProgram) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"click 1\nklick 2\n", "script line 2: unknown action 'klick'"},
      {"\n# comment\ntext\n", "script line 3: text: missing the control id"},
      {"click 1 2\n", "script line 1: click: unexpected '2' at the end of the line"},
      {"click x\n", "script line 1: click: bad control id 'x' (a number from 0 to 65535)"},
      {"click 70000\n", "script line 1: click: bad control id '70000' (a number from 0 to 65535)"},
      {"click -1\n", "script line 1: click: bad control id '-1' (a number from 0 to 65535)"},
      {"select 1060\n", "script line 1: select: missing the item (its text, or #N)"},
      {"select 1060 #99999999999\n",
       "script line 1: select: item number '#99999999999' is too large"},
      {"syscommand\n", "script line 1: syscommand: missing the command number"},
      {"syscommand 4294967296\n", "script line 1: syscommand: bad command number '4294967296'"},
      {"key Hyper down\n", "script line 1: key: unknown key 'Hyper'"},
      {"key Escape\n", "script line 1: key: missing down, up or press"},
      {"key Escape sideways\n", "script line 1: key: expected down, up or press, not 'sideways'"},
      {"answer\n", "script line 1: answer: missing the prompt (box, file, folder or print)"},
      {"answer dialog x\n",
       "script line 1: answer: unknown prompt 'dialog' (box, file, folder or print)"},
      {"answer box\n", "script line 1: answer: missing the button (OK, Cancel, Yes, No, ...)"},
      {"answer box Maybe\n", "script line 1: answer: unknown button 'Maybe'"},
      {"answer file\n", "script line 1: answer: missing the path (or cancel)"},
      {"tips now\n", "script line 1: tips: unexpected 'now' at the end of the line"},
      {"click\t\x01\n", "script line 1: click: bad control id '\\x01' (a number from 0 to 65535)"},
  };
  // The err field holds the load error. Nothing reaches the output stream.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome o = RunScript(c.script);
    EXPECT_FALSE(o.loaded);
    EXPECT_EQ(o.err, c.error);
    EXPECT_EQ(o.code, 2);
    EXPECT_FALSE(o.started);
    EXPECT_EQ(o.out, "");
  }
}

// Script errors stop the run at the failing line. Dialogs still open are then unwound, and DoModal
// still returns, mostly with IDCANCEL.
TEST(Headless, ScriptErrorsStopTheRunAndTheProgramUnwinds) {
  struct Case {
    const char* script;
    Options options;
    const char* error;
    const char* out;
    int result = ui::IDCANCEL;  // of the main dialog
  };
  // In the last case the nested dialog is open when the error hits. Both it and MAIN are closed,
  // and only the first inner box is printed.
  const Case cases[] = {
      {"click 1234\nclick 1\n",
       {},
       "script line 1: click: dialog MAIN has no control 1234\n",
       "open MAIN\nclose MAIN\n"},
      {"click 1070\n",
       {},
       "script line 1: click: control 1070 of dialog MAIN is disabled; a user cannot reach it\n",
       "open MAIN\nclose MAIN\n"},
      {"click 1071\n",
       {},
       "script line 1: click: control 1071 of dialog MAIN is hidden; a user cannot reach it\n",
       "open MAIN\nclose MAIN\n"},
      {"click 1095\n",
       {},
       "script line 1: click: control 1095 of dialog MAIN is not a button\n",
       "open MAIN\nclose MAIN\n"},
      {"click 1099\n\nclick 1030\n",
       {},
       "script line 3: click: dialog MAIN is disabled; a user cannot reach its controls\n",
       "open MAIN\nclose MAIN\n"},
      {"click 1099\nkey Escape press\n",
       {},
       "script line 2: key: dialog MAIN is disabled; it takes no keys\n",
       "open MAIN\nclose MAIN\n"},
      {"click 1099\nsyscommand 16\n",
       {},
       "script line 2: syscommand: dialog MAIN is disabled\n",
       "open MAIN\nclose MAIN\n"},
      {"syscommand 17\n",
       {},
       "script line 1: syscommand: the system menu of dialog MAIN has no entry 17\n",
       "open MAIN\nclose MAIN\n"},
      {"text 1012 x\n",
       {},
       "script line 1: text: edit box 1012 is read-only\n",
       "open MAIN\nclose MAIN\n"},
      {"text 1021 12a\n",
       {},
       "script line 1: text: edit box 1021 takes digits only\n",
       "open MAIN\nclose MAIN\n"},
      {"text 1030 x\n",
       {},
       "script line 1: text: control 1030 of dialog MAIN is not an edit box\n",
       "open MAIN\nclose MAIN\n"},
      {"select 1060 Gamma\n",
       {},
       "script line 1: select: control 1060 of dialog MAIN has no item Gamma\n",
       "open MAIN\nclose MAIN\n"},
      {"select 1060 beta\n",
       {},
       "script line 1: select: control 1060 of dialog MAIN has no item beta\n",
       "open MAIN\nclose MAIN\n"},
      {"select 1061 #2\n",
       {},
       "script line 1: select: control 1061 of dialog MAIN has no item #2 (it has 2)\n",
       "open MAIN\nclose MAIN\n"},
      {"select 1030 x\n",
       {},
       "script line 1: select: control 1030 of dialog MAIN is not a list or combo box\n",
       "open MAIN\nclose MAIN\n"},
      {"click 1030\n",
       {},
       "script line 1: no answer for the prompt box: Question: Go on?\\nReally?\n",
       "open MAIN\nbox: Question: Go on?\\nReally?\nclose MAIN\n"},
      {"answer file /x\nclick 1030\n",
       {},
       "script line 2: no answer for the prompt box: Question: Go on?\\nReally?\n",
       "open MAIN\nbox: Question: Go on?\\nReally?\nclose MAIN\n"},
      {"click 1030\nanswer box OK\n",
       {},
       "script line 2: answer box OK does not fit box: Question: Go on?\\nReally? (its buttons: "
       "Yes, No)\n",
       "open MAIN\nbox: Question: Go on?\\nReally?\nclose MAIN\n"},
      {"click 1080\n",
       {},
       "script line 1: no answer for the prompt file: Save results\n",
       "open MAIN\nfile: Save results\nclose MAIN\n"},
      {"click 1082\n",
       {},
       "script line 1: no answer for the prompt print\n",
       "open MAIN\nprint\nclose MAIN\n"},
      {"answer folder /no/such/vidprobe/folder\nclick 1081\n",
       {},
       "script line 1: answer folder /no/such/vidprobe/folder: no such folder, and folder: Select "
       "path of test pictures takes only an existing one\n",
       "open MAIN\nfolder: Select path of test pictures\nclose MAIN\n"},
      {"dump 1030 /tmp/x.txt\n",
       {},
       "script line 1: dump: only an edit box can be written to a file; control 1030 is none\n",
       "open MAIN\nclose MAIN\n"},
      {"dump 1012 /no/such/vidprobe/dir/x.txt\n",
       {},
       "script line 1: dump: cannot write /no/such/vidprobe/dir/x.txt: No such file or directory\n",
       "open MAIN\nclose MAIN\n"},
      // Errors without a line of their own name the line concerned, or the start or the end.
      {"answer box Yes\nanswer print /x.pdf\nclick 1\n",
       {},
       "script line 1: answer box Yes was not used: no such prompt came\n",
       "open MAIN\nclose MAIN\n",
       ui::IDOK},
      {"answer print cancel\nclick 1\n",
       {},
       "script line 1: answer print cancel was not used: no such prompt came\n",
       "open MAIN\nclose MAIN\n",
       ui::IDOK},
      {"click 1\n# the program ends here\nclick 2\nclick 3\n",
       {},
       "script line 3: the program has ended; this line and the rest were not performed\n",
       "open MAIN\nclose MAIN\n",
       ui::IDOK},
      {"click 1\n",
       {.boxOnInit = true},
       "script start: no answer for the prompt box: Vidprobe: Your computer will be tested.\n",
       "box: Vidprobe: Your computer will be tested.\nopen MAIN\nclose MAIN\n"},
      {"",
       {.confirmQuit = true},
       "script end: no answer for the prompt box: Vidprobe: Really quit?\n",
       "open MAIN\nbox: Vidprobe: Really quit?\nclose MAIN\n"},
      // In a nested dialog: it ends with IDCANCEL, and so does the main dialog; the second box
      // of the nested dialog is answered No without being shown.
      {"click 1031\nclick 3000\n",
       {},
       "script line 2: no answer for the prompt box: Inner: Sure?\n",
       "open MAIN\nopen INNER\nbox: Inner: Sure?\nclose INNER\nclose MAIN\n"},
  };
  // loaded is true here, because these errors arise while the script runs, not while it is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome o = RunScript(c.script, c.options);
    EXPECT_TRUE(o.loaded);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.error);
    EXPECT_EQ(o.out, c.out);
    EXPECT_TRUE(o.returned);
    EXPECT_EQ(o.result, c.result);
  }
}

// An unanswered box stops the script; the unwinding that follows answers Cancel (2), then No (7)
// for the chained box. Only after that are INNER and then MAIN destroyed.
TEST(Headless, UnwindingAnswersEveryPromptWithCancelOrNo) {
  Outcome o = RunScript("click 1031\nclick 3000\n");
  EXPECT_EQ(g_trace,
            (std::vector<std::string>{"MAIN 1031 0", "INNER 3000 0", "inner box 2",
                                      "inner second box 7", "destroyed INNER", "destroyed MAIN"}));
}

// When a script ends with dialogs still open, the session sends IDCANCEL to the innermost first,
// then to the next. This counts as success: code 0 and no error.
TEST(Headless, LeftoverDialogsCloseInnermostFirstAsByEscape) {
  struct Case {
    Options options;
    const char* script;
    std::vector<std::string> trace;
  };
  // In the third case the scripted No refuses the quit. The trace still ends with "destroyed
  // MAIN", so refusal does not keep the dialog alive.
  const Case cases[] = {
      {{},
       "click 1031\n",
       {"MAIN 1031 0", "INNER 2 0", "destroyed INNER", "MAIN 2 0", "destroyed MAIN"}},
      // Dialogs that stay open on IDCANCEL are ended even so.
      {{.innerRefusesCancel = true},
       "click 1031\n",
       {"MAIN 1031 0", "INNER 2 0", "destroyed INNER", "MAIN 2 0", "destroyed MAIN"}},
      {{.confirmQuit = true}, "answer box No\n", {"MAIN 2 0", "destroyed MAIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome o = RunScript(c.script, c.options);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(g_trace, c.trace);
    EXPECT_EQ(o.result, ui::IDCANCEL);
  }
  // The same unwinding, seen in the output: INNER closes before MAIN.
  Outcome o = RunScript("click 1031\n");
  EXPECT_EQ(o.out, "open MAIN\nopen INNER\nclose INNER\nclose MAIN\n");
}

// After DestroyWindow the main dialog takes the next actions again. That is why "dump 1012" shows
// "inner 0" before MAIN closes.
TEST(Headless, ADialogThatDestroysItselfEndsItsLoop) {
  Outcome o = RunScript("click 1031\nclick 3001\ndump 1012\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "open MAIN\nopen INNER\nclose INNER\n--- dump 1012\ninner 0\n---\nclose MAIN\n");
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "destroyed INNER"), 1);
}

// Answers queue separately for each prompt kind. Boxes take No and then Yes, and files take /first
// and then /second, even though the two queues' answers are interleaved in the script.
TEST(Headless, AnswersAreTakenInOrderPerPrompt) {
  Outcome o = RunScript(
      "answer box No\nanswer file /first\nanswer box Yes\nanswer file /second\n"
      "click 1030\nclick 1080\nclick 1030\nclick 1080\ndump 1012\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "open MAIN\nbox: Question: Go on?\\nReally?\nfile: Save results\n"
            "box: Question: Go on?\\nReally?\nfile: Save results\n"
            "--- dump 1012\nno\nchose /first\nyes\nchose /second\n---\nclose MAIN\n");
}

// Each "click 1090" samples the held state at that moment, giving up, down, up.
TEST(Headless, HeldKeysAreSeenWhileTheProgramRuns) {
  Outcome o =
      RunScript("click 1090\nkey Escape down\nclick 1090\nkey ESC up\nclick 1090\ndump 1012\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "open MAIN\n--- dump 1012\nescape up\nescape down\nescape up\n---\nclose MAIN\n");
  // Holding Escape sends nothing; Return still presses the default button.
  o = RunScript("key Escape down\nkey Return press\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.result, ui::IDOK);
}

// Text in the script and in the output is UTF-8. The program receives the same characters as
// single bytes, and that conversion is shown by the expected log below.
TEST(Headless, TextsAreUtf8InTheScriptAndSingleByteInTheProgram) {
  Outcome o = RunScript(
      "text 1020 Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC\n"
      "select 1060 Gr\xC3\xBC\xC3\x9F"
      "e\n"
      "click 1080\nanswer file /tmp/r\xC3\xA9sum\xC3\xA9.txt\n"
      "dump 1020\nstate 1060\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "open MAIN\nfile: Save results\n--- dump 1020\nGr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC\n---\n"
            "state 1060 enabled selected Gr\xC3\xBC\xC3\x9F"
            "e\nclose MAIN\n");
  // The program saw single-byte text.
  std::ostringstream out, err;
  std::string log;
  // A separate session is used here, because RunScript gives no way to read the program's own
  // bytes.
  ui::HeadlessSession session(out, err);
  std::string error;
  ASSERT_TRUE(
      session.LoadScriptText("text 1020 Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC\nselect 1060 Gr\xC3\xBC\xC3\x9F"
                             "e\n"
                             "click 1080\nanswer file /tmp/r\xC3\xA9sum\xC3\xA9.txt\n",
                             &error));
  // Copies the log in OnDestroy, while the edit box still exists, into a string that outlives the
  // dialog.
  class Reading : public MainDialog {
   public:
    // Must be set before DoModal, since OnDestroy writes through it.
    std::string* log;
    void OnDestroy() override { *log = GetEdit(1012)->text(); }
  };
  EXPECT_EQ(session.Run([&] {
    Reading dialog;
    dialog.log = &log;
    dialog.DoModal();
  }),
            0);
  EXPECT_EQ(log,
            "typed Gr\xFC\xDF"
            "e \x80\r\nselected Gr\xFC\xDF"
            "e\r\nchose /tmp/r\xE9sum\xE9.txt\r\n");
}

// The file name itself contains UTF-8, so the path in the script is handled as UTF-8 too.
TEST(Headless, DumpToAFileWritesTheEditBoxByteForByte) {
  testsupport::TempDir dir;
  std::string file = dir.Join("log \xC3\xA4.txt");
  // The CR before the LF is stripped from the typed text. The posted command runs before the dump,
  // and dumping to a file prints nothing to the output.
  Outcome o = RunScript("text 1020 \xC3\xBC\r\nclick 1032\ndump 1012 " + file + "\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "open MAIN\nclose MAIN\n");
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds the program's single-byte text and CR LF line ends exactly as stored.
  EXPECT_EQ(bytes, "typed \xFC\r\nposted ran\r\n");
}

// The relative answer is resolved against the current directory and "sub/.." is dropped.
TEST(Headless, RelativeAnswersAreMadeAbsolute) {
  Outcome o = RunScript("click 1080\nanswer file sub/../results.txt\ndump 1012\n");
  std::string expected = (std::filesystem::current_path() / "results.txt").string();
  EXPECT_EQ(o.out, "open MAIN\nfile: Save results\n--- dump 1012\nchose " + expected +
                       "\n---\nclose MAIN\n");
}

// One session is loaded several times. Each load replaces the previous script, and a failed load
// leaves Run refusing with 2.
TEST(Headless, ScriptFilesAndStandardInput) {
  testsupport::TempDir dir;
  std::string path = dir.Join("run.txt");
  testsupport::WriteFile(path, "# CR LF file\r\nclick 1030\r\nanswer box Yes\r\nbogus\r\n");
  std::ostringstream out, err;
  ui::HeadlessSession session(out, err);
  std::string error;
  EXPECT_FALSE(session.LoadScript(path, &error));
  EXPECT_EQ(error, "script line 4: unknown action 'bogus'");

  testsupport::WriteFile(path, "click 1030\r\nanswer box Yes\r\n");
  EXPECT_TRUE(session.LoadScript(path, &error)) << error;
  int result = 0;
  EXPECT_EQ(session.Run([&] { result = MainDialog().DoModal(); }), 0);
  EXPECT_EQ(out.str(), "open MAIN\nbox: Question: Go on?\\nReally?\nclose MAIN\n");

  std::istringstream input("key Return press\n");
  // cin is restored right after LoadScript, so "-" must read all of standard input during the
  // load.
  std::streambuf* previous = std::cin.rdbuf(input.rdbuf());
  bool loaded = session.LoadScript("-", &error);
  std::cin.rdbuf(previous);
  EXPECT_TRUE(loaded) << error;
  EXPECT_EQ(session.Run([&] { result = MainDialog().DoModal(); }), 0);
  EXPECT_EQ(result, ui::IDOK);

  // The error text ends with the system's reason for the failure.
  EXPECT_FALSE(session.LoadScript(dir.Join("missing.txt"), &error));
  EXPECT_EQ(error,
            "cannot read the script " + dir.Join("missing.txt") + ": No such file or directory");
  bool started = false;
  EXPECT_EQ(session.Run([&] { started = true; }), 2);
  EXPECT_FALSE(started);
}

// Without SetScreen, ui::Screen reports 800 by 600 at 16 bits. After SetScreen, the next Run sees
// the new values.
TEST(Headless, TheScreenIsTheOneSet) {
  std::ostringstream out, err;
  ui::HeadlessSession session(out, err);
  std::string error;
  ASSERT_TRUE(session.LoadScriptText("", &error));
  // Runs the loaded empty script once per call, capturing the screen that the program sees during
  // that run.
  auto seen = [&] {
    ui::ScreenInfo screen;
    session.Run([&] { screen = ui::Screen(); });
    return std::tuple(screen.width, screen.height, screen.bitsPerPixel);
  };
  EXPECT_EQ(seen(), std::tuple(800, 600, 16));
  session.SetScreen({640, 480, 8});
  EXPECT_EQ(seen(), std::tuple(640, 480, 8));
}

}  // namespace
