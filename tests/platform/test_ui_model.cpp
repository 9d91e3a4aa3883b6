// The user interface model: edit box lines, radio groups, the posted-message queue, modal loops
// and the notifications the controls send. A recording backend stands in for the window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;

// Every backend and TraceDialog hook appends a line here, and tests compare it with the expected
// sequence; the fixture clears it before each test.
std::vector<std::string> g_trace;

// Each modal loop runs the queued steps (each a piece of "user input") until its dialog ends.
class RecordingBackend : public ui::Backend {
 public:
  std::deque<std::function<void()>> steps;

  void DialogOpened(ui::Dialog& d) override { g_trace.push_back("open " + d.templateName()); }
  void DialogClosed(ui::Dialog& d) override { g_trace.push_back("close " + d.templateName()); }
  // Runs posted messages before each step, so a PostCommand from one step is delivered and can end
  // the dialog before the next step is taken.
  void RunModalLoop(ui::Dialog& d) override {
    g_trace.push_back("loop " + d.templateName());
    for (;;) {
      ui::RunPostedMessages();
      if (d.IsEnding()) break;
      if (steps.empty()) {
        // With no steps left the loop would never end, so the dialog is ended with -2 and the test
        // fails instead of hanging.
        ADD_FAILURE() << "modal loop of " << d.templateName() << " ran out of steps";
        d.EndDialog(-2);
        break;
      }
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    }
    g_trace.push_back("loop end " + d.templateName());
  }
  // Message boxes always answer OK; file choosers and help report failure.
  int MessageBox(ui::Dialog*, std::string_view, std::string_view, unsigned) override {
    return ui::IDOK;
  }
  bool ChooseFile(ui::Dialog*, const ui::FileChooser&, std::string*) override { return false; }
  bool Help(ui::Dialog*, std::string_view, uint32_t, uint32_t) override { return false; }
};

// Records init, commands, other messages and destroy in g_trace, and lets each test hook
// initialisation, commands and pre-translation through the function members.
class TraceDialog : public ui::Dialog {
 public:
  using ui::Dialog::Dialog;
  std::function<void(TraceDialog&)> onInit;
  std::function<bool(TraceDialog&, int id, int notification)> onCommand;  // true: handled
  std::function<bool(const ui::Message&)> preTranslate;

 protected:
  bool OnInitDialog() override {
    g_trace.push_back("init " + templateName());
    if (onInit) onInit(*this);
    return true;
  }
  void OnCommand(int id, int notification) override {
    g_trace.push_back(templateName() + " command " + std::to_string(id) + " " +
                      std::to_string(notification));
    // A handler returning true consumes the command; otherwise the base class handles it, which is
    // how IDOK ends the outer dialog in the nested-loop test.
    if (onCommand && onCommand(*this, id, notification)) return;
    ui::Dialog::OnCommand(id, notification);
  }
  void OnMessage(const ui::Message& m) override {
    g_trace.push_back(templateName() + " message " + std::to_string(m.message) + " " +
                      std::to_string(m.wParam) + " " + std::to_string(m.lParam));
  }
  void OnDestroy() override { g_trace.push_back("destroy " + templateName()); }
  bool PreTranslateMessage(const ui::Message& m) override {
    // Without a hook nothing is filtered; a true result keeps the message from reaching OnCommand
    // or OnMessage.
    return preTranslate && preTranslate(m);
  }
};

// Builds one control template at a fixed 40 x 12 size; only id, kind, style and text vary between
// tests.
ControlTemplate C(int id, ControlKind kind, uint32_t style = 0, std::string text = {}) {
  ControlTemplate t;
  t.id = id;
  t.kind = kind;
  t.style = style;
  t.text = std::move(text);
  t.cx = 40;
  t.cy = 12;
  return t;
}

// Builds a 100 x 60 dialog template captioned with its own name, the name the trace lines print.
DialogTemplate T(std::string name, std::vector<ControlTemplate> controls = {}) {
  DialogTemplate t;
  t.name = std::move(name);
  t.caption = t.name;
  t.cx = 100;
  t.cy = 60;
  t.controls = std::move(controls);
  return t;
}

class UiModel : public testing::Test {
 protected:
  // Each test gets a fresh trace and the recording backend; TearDown drains leftover posted
  // messages before detaching it.
  void SetUp() override {
    g_trace.clear();
    ui::SetBackend(&backend_);
  }
  void TearDown() override {
    ui::RunPostedMessages();
    ui::SetBackend(nullptr);
  }
  RecordingBackend backend_;
};

using Trace = std::vector<std::string>;

// An edit box's line split must not depend on how its text arrived: appended in pieces to one box
// or set at once in another, both boxes must give the same lines.
TEST_F(UiModel, EditBoxLinesAgreeWhetherAppendedOrSetAtOnce) {
  struct Case {
    std::vector<std::string> appends;
    std::vector<std::string> lines;
  };
  // Only CR LF ends a line, even when it is split across two appends. A lone CR or LF stays in the
  // line, so "a\r" then "\r\n" gives "a\r" and an empty last line, and empty text is one empty
  // line.
  const Case cases[] = {
      {{"a\r\nb"}, {"a", "b"}},
      {{"a\r", "\nb"}, {"a", "b"}},  // the line end split between two appends
      {{"a\r", "\r\n"}, {"a\r", ""}},
      {{"a\nb\rc"}, {"a\nb\rc"}},  // a lone LF or CR is no line end
      {{"", "x\r\n"}, {"x", ""}},
      {{"\r\n\r\n"}, {"", "", ""}},
      {{"ab\r\ncd\r", "\n", "\r", "\n"}, {"ab", "cd", "", ""}},
      {{}, {""}},
  };
  for (const Case& c : cases) {
    std::string all;
    for (const std::string& a : c.appends) all += a;
    SCOPED_TRACE(testing::PrintToString(all));
    TraceDialog dialog(T("EDIT", {C(10, ControlKind::Edit, ui::kMultiline)}));
    ASSERT_TRUE(dialog.Create());
    ui::EditBox* appended = dialog.GetEdit(10);
    ASSERT_NE(appended, nullptr);
    for (const std::string& a : c.appends) appended->Append(a);
    TraceDialog other(T("EDIT2", {C(10, ControlKind::Edit, ui::kMultiline)}));
    ASSERT_TRUE(other.Create());
    ui::EditBox* set = other.GetEdit(10);
    set->SetText(all);

    for (const ui::EditBox* box : {appended, set}) {
      EXPECT_EQ(box->text(), all);
      ASSERT_EQ(box->LineCount(), static_cast<int>(c.lines.size()));
      int start = 0;
      for (int i = 0; i < box->LineCount(); ++i) {
        const std::string& line = c.lines[static_cast<size_t>(i)];
        EXPECT_EQ(box->LineIndex(i), start) << "line " << i;
        EXPECT_EQ(box->LineLength(i), static_cast<int>(line.size())) << "line " << i;
        EXPECT_EQ(box->Line(i, SIZE_MAX), line) << "line " << i;
        EXPECT_EQ(box->LineFromChar(static_cast<size_t>(start)), i);
        // A position just past a line's last character, on its line end, still belongs to that
        // line.
        EXPECT_EQ(box->LineFromChar(static_cast<size_t>(start) + line.size()), i);
        // Each line starts two characters after the previous one ends, for its CR LF: with lines
        // "a" and "b" the starts are 0 and 3.
        start += static_cast<int>(line.size()) + 2;
      }
      EXPECT_EQ(box->LineIndex(box->LineCount()), -1);
      EXPECT_EQ(box->LineIndex(-1), -1);
    }
  }
}

TEST_F(UiModel, EditBoxLineIsCutAtTheLimit) {
  TraceDialog dialog(T("EDIT", {C(10, ControlKind::Edit, ui::kMultiline)}));
  ASSERT_TRUE(dialog.Create());
  ui::EditBox* box = dialog.GetEdit(10);
  box->SetText("first\r\nsecond line");
  // Line(i, max) returns at most max characters of line i, and a line past the last gives an empty
  // string.
  EXPECT_EQ(box->Line(1, 3), "sec");
  EXPECT_EQ(box->Line(0, 0), "");
  EXPECT_EQ(box->Line(2, 10), "");
}

TEST_F(UiModel, EditBoxReportsAppendsAndReplacements) {
  TraceDialog dialog(T("EDIT", {C(10, ControlKind::Edit, ui::kMultiline, "start")}));
  ASSERT_TRUE(dialog.Create());
  ui::EditBox* box = dialog.GetEdit(10);
  struct Step {
    std::function<void()> change;
    bool replaced;
    size_t appended;
  };
  // TakeChange reports what happened since the previous call and resets. A whole-text set by the
  // template, SetText or UserEdited counts as replaced; otherwise it reports the appended bytes, 5
  // for "ab" plus "c\r\n". Appends around a replacement in the same period show only as the
  // replacement, and an empty append is no change.
  const Step steps[] = {
      {[] {}, true, 0},  // the text the template gave
      {[&] {
         box->Append("ab");
         box->Append("c\r\n");
       },
       false, 5},
      {[] {}, false, 0},
      {[&] {
         box->Append("x");
         box->SetText("new");
         box->Append("yz");
       },
       true, 0},
      {[&] { box->UserEdited("typed"); }, true, 0},
      {[&] { box->Append(""); }, false, 0},
  };
  int n = 0;
  for (const Step& step : steps) {
    step.change();
    ui::EditBox::Change change = box->TakeChange();
    EXPECT_EQ(change.replaced, step.replaced) << "step " << n;
    EXPECT_EQ(change.appended, step.appended) << "step " << n;
    ++n;
  }
}

TEST_F(UiModel, CheckingARadioButtonClearsOnlyItsGroup) {
  // Groups: 1 2 3 | 4 5 (4 starts a group) | check box 6 | 7 8 (a new run after the check box).
  DialogTemplate t =
      T("RADIO", {C(1, ControlKind::RadioButton, ui::kGroup), C(2, ControlKind::RadioButton),
                  C(3, ControlKind::RadioButton), C(4, ControlKind::RadioButton, ui::kGroup),
                  C(5, ControlKind::RadioButton), C(6, ControlKind::CheckBox),
                  C(7, ControlKind::RadioButton), C(8, ControlKind::RadioButton)});
  struct Case {
    std::vector<int> checked;  // SetCheck(true) in this order
    std::set<int> result;
  };
  // Checking a radio clears only the others of its group, and the check box is outside every
  // group. Checking an already checked radio keeps it checked. For {8, 2, 7}, checking 7 clears 8
  // in the last run while 2 in the first group stays.
  const Case cases[] = {
      {{1, 2}, {2}},    {{1, 4}, {1, 4}}, {{3, 5, 1}, {1, 5}}, {{6, 7, 8}, {6, 8}},
      {{2, 6}, {2, 6}}, {{5, 4}, {4}},    {{3, 3}, {3}},       {{8, 2, 7}, {2, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.checked));
    TraceDialog dialog(t);
    ASSERT_TRUE(dialog.Create());
    for (int id : c.checked) dialog.GetButton(id)->SetCheck(true);
    std::set<int> checked;
    for (int id = 1; id <= 8; ++id)
      if (dialog.GetButton(id)->checked()) checked.insert(id);
    EXPECT_EQ(checked, c.result);
  }
  TraceDialog dialog(t);
  ASSERT_TRUE(dialog.Create());
  dialog.GetButton(1)->SetCheck(true);
  dialog.GetButton(4)->SetCheck(true);
  dialog.GetButton(1)->SetCheck(false);
  EXPECT_TRUE(dialog.GetButton(4)->checked());
  EXPECT_FALSE(dialog.GetButton(1)->checked());
  EXPECT_TRUE(g_trace.end() ==
              std::find_if(g_trace.begin(), g_trace.end(),
                           [](auto& s) { return s.find("command") != std::string::npos; }))
      << "SetCheck sends no notification";
}

TEST_F(UiModel, PostedMessagesRunInOrderAndOnlyForTheirOpening) {
  TraceDialog a(T("A")), b(T("B"));
  a.PostCommand(9);  // a dialog that is not open takes no messages
  EXPECT_FALSE(ui::HasPostedMessages());
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create());
  a.onCommand = [](TraceDialog& d, int id, int) {
    if (id == 10) d.PostCommand(13);  // posted while the queue runs: runs after the others
    return true;
  };
  a.PostCommand(10);
  b.PostMessage(ui::WM_USER + 1, 5, -3);
  a.PostCommand(11, ui::EN_CHANGE);
  EXPECT_TRUE(ui::HasPostedMessages());
  g_trace.clear();
  ui::RunPostedMessages();
  EXPECT_FALSE(ui::HasPostedMessages());
  // The trace prints WM_USER + 1 as 1025 and EN_CHANGE as 768. Command 13, posted while the queue
  // ran, is delivered in the same RunPostedMessages call after the three queued before it.
  EXPECT_EQ(g_trace,
            (Trace{"A command 10 0", "B message 1025 5 -3", "A command 11 768", "A command 13 0"}));

  // A message for an opening that has ended is dropped, even when the dialog opens again.
  a.PostCommand(12);
  b.PostCommand(20);
  // Destroying and re-creating a gives it a new opening, so its pending command 12 is dropped
  // while b's 20 still runs.
  a.DestroyWindow();
  ASSERT_TRUE(a.Create());
  g_trace.clear();
  ui::RunPostedMessages();
  EXPECT_EQ(g_trace, (Trace{"B command 20 0"}));
}

TEST_F(UiModel, NestedModalLoops) {
  TraceDialog outer(T("OUTER")), inner(T("INNER"));
  outer.onCommand = [&](TraceDialog&, int id, int) {
    if (id != 100) return false;
    int result = inner.DoModal();
    g_trace.push_back("inner returned " + std::to_string(result));
    return true;
  };
  // The first step sends command 100, whose handler runs the inner dialog's modal loop on the same
  // backend. That inner loop takes the second step, which ends it with 7. The outer loop then
  // takes the third, whose posted IDOK ends the outer dialog.
  backend_.steps = {
      [&] { outer.SendCommand(100); },
      [&] {
        EXPECT_EQ(ui::ActiveDialog(), &inner);
        EXPECT_EQ(ui::OpenDialogs(), (std::vector<ui::Dialog*>{&outer, &inner}));
        inner.EndDialog(7);
      },
      [&] {
        EXPECT_EQ(ui::ActiveDialog(), &outer);
        outer.PostCommand(ui::IDOK);
      },
  };
  EXPECT_EQ(outer.DoModal(), ui::IDOK);
  EXPECT_EQ(ui::ActiveDialog(), nullptr);
  // Each modal run goes init, open, loop, loop end, destroy, close; the inner run nests wholly
  // inside the outer one's handling of command 100.
  EXPECT_EQ(g_trace, (Trace{"init OUTER", "open OUTER", "loop OUTER", "OUTER command 100 0",
                            "init INNER", "open INNER", "loop INNER", "loop end INNER",
                            "destroy INNER", "close INNER", "inner returned 7", "OUTER command 1 0",
                            "loop end OUTER", "destroy OUTER", "close OUTER"}));
}

TEST_F(UiModel, EndDialogDuringInitialisationSkipsTheLoop) {
  TraceDialog dialog(T("QUICK"));
  dialog.onInit = [](TraceDialog& d) { d.EndDialog(5); };
  // Ending during initialisation makes DoModal return the code without entering RunModalLoop, as
  // the missing loop lines in the trace show.
  EXPECT_EQ(dialog.DoModal(), 5);
  EXPECT_EQ(g_trace, (Trace{"init QUICK", "open QUICK", "destroy QUICK", "close QUICK"}));
  EXPECT_FALSE(dialog.IsOpen());
}

TEST_F(UiModel, UserSelectionNotifiesAndProgramSelectionDoesNot) {
  TraceDialog dialog(
      T("LISTS", {C(20, ControlKind::ListBox, ui::kSort), C(21, ControlKind::ComboBox)}));
  ASSERT_TRUE(dialog.Create());
  ui::ListControl* list = dialog.GetList(20);
  ui::ListControl* combo = dialog.GetList(21);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(combo, nullptr);
  for (const char* item : {"b", "a", "C"}) {
    list->Add(item);
    combo->Add(item);
  }
  // The list box has kSort, so "a" comes first; the combo box keeps the order items were added in.
  EXPECT_EQ(list->At(0), "a");
  EXPECT_EQ(combo->At(0), "b");
  g_trace.clear();
  struct Case {
    ui::ListControl* control;
    bool user;
    int index;
    bool ok;
    int selection;
    Trace trace;
  };
  // Select and UserSelect both change the selection, but only UserSelect sends the control's
  // command with notification 1. Index 3 is out of range, so it fails and the selection stays at
  // 2, and Select(-1) clears it.
  const Case cases[] = {
      {list, false, 1, true, 1, {}},    {list, true, 2, true, 2, {"LISTS command 20 1"}},
      {list, true, 3, false, 2, {}},    {combo, true, 0, true, 0, {"LISTS command 21 1"}},
      {combo, false, -1, true, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->id() * 100 + c.index);
    g_trace.clear();
    EXPECT_EQ(c.user ? c.control->UserSelect(c.index) : c.control->Select(c.index), c.ok);
    EXPECT_EQ(c.control->Selection(), c.selection);
    EXPECT_EQ(g_trace, c.trace);
  }
}

TEST_F(UiModel, UserEditNotifiesAndKeepsTheSelectionInRange) {
  TraceDialog dialog(T("EDIT", {C(10, ControlKind::Edit)}));
  ASSERT_TRUE(dialog.Create());
  ui::EditBox* box = dialog.GetEdit(10);
  box->SetText("hello world");
  box->SetSelection(8, 2);
  // The selection is stored with start before end. After UserEdited shortens the text to 3
  // characters, its end is clamped to 3 and EN_CHANGE (768) is sent.
  EXPECT_EQ(box->Selection(), (std::pair<size_t, size_t>{2, 8}));
  g_trace.clear();
  box->UserEdited("abc");
  EXPECT_EQ(box->Selection(), (std::pair<size_t, size_t>{2, 3}));
  EXPECT_EQ(g_trace, (Trace{"EDIT command 10 768"}));
}

TEST_F(UiModel, PreTranslationSeesEveryMessageFirst) {
  TraceDialog dialog(T("FILTER"));
  ASSERT_TRUE(dialog.Create());
  dialog.preTranslate = [](const ui::Message& m) {
    // The filter takes WM_COMMAND for id 50 in the low 16 bits of wParam, so both the sent and the
    // posted command 50 are swallowed and only 51 reaches OnCommand.
    return m.message == ui::WM_COMMAND && (m.wParam & 0xFFFF) == 50;
  };
  g_trace.clear();
  dialog.SendCommand(50);
  dialog.PostCommand(50);
  dialog.PostCommand(51);
  ui::RunPostedMessages();
  EXPECT_EQ(g_trace, (Trace{"FILTER command 51 0"}));
}

TEST_F(UiModel, ADialogObjectThatGoesWhileOpenClosesItsWindow) {
  {
    TraceDialog dialog(T("GONE"));
    ASSERT_TRUE(dialog.Create());
  }
  // The object's destructor closes the window and takes it off the open list; no destroy line
  // appears, so OnDestroy is not reached from the destructor.
  EXPECT_EQ(g_trace, (Trace{"init GONE", "open GONE", "close GONE"}));
  EXPECT_TRUE(ui::OpenDialogs().empty());
}

// A name typed without an extension in a save chooser gets the chosen filter's.
TEST(SaveChooser, DefaultExtensionOfTheFilter) {
  struct Case {
    const char* pattern;
    const char* path;
    const char* saved;
  };
  // The extension comes from a single "*.ext" pattern and is added only when the name after the
  // last slash has no dot at all. Wildcards in the extension, several patterns or no pattern give
  // nothing.
  const Case cases[] = {
      {"*.txt", "/home/u/report", "/home/u/report.txt"},
      {"*.txt", "/home/u/report.log", "/home/u/report.log"},  // an extension of its own
      {"*.txt", "/home/u/my.reports/report", "/home/u/my.reports/report.txt"},  // dot in a folder
      {"*.txt", "/home/u/.profile", "/home/u/.profile"},  // a dot anywhere in the name counts
      {"*.txt", "/home/u/", "/home/u/"},                  // no name
      {"*.*", "/home/u/report", "/home/u/report"},
      {"*", "/home/u/report", "/home/u/report"},
      {"*.mpg;*.mpeg", "/home/u/film", "/home/u/film"},  // several patterns: none
      {"*.t?t", "/home/u/report", "/home/u/report"},
      {"", "/home/u/report", "/home/u/report"},
  };
  for (const Case& c : cases) {
    ui::FileFilter filter{"Files", c.pattern};
    EXPECT_EQ(ui::WithDefaultExtension(c.path, filter), c.saved) << c.pattern << " " << c.path;
  }
  EXPECT_EQ(ui::DefaultExtension({"Text files (*.txt)", "*.txt"}), "txt");
  EXPECT_EQ(ui::DefaultExtension({"All files (*.*)", "*.*"}), "");
}

TEST(UiModelWithoutBackend, DialogsCannotOpen) {
  // Without a backend DoModal returns -1 and Create fails; with one, a dialog whose template name
  // is unknown still returns -1.
  TraceDialog fromTemplate(T("ANY"));
  EXPECT_EQ(fromTemplate.DoModal(), -1);
  EXPECT_FALSE(fromTemplate.Create());
  RecordingBackend backend;
  ui::SetBackend(&backend);
  TraceDialog missing("NO SUCH TEMPLATE");
  EXPECT_EQ(missing.DoModal(), -1);
  ui::SetBackend(nullptr);
}

}  // namespace
