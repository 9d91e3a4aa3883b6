// The Qt backend, off screen: dialogs built from templates held here, driven through their
// widgets as a user would. Every loop a test runs has a timer that ends it, so none can hang.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/strings.h"
#include "platform/tasks.h"
#include "platform/ui/qt/help_viewer.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/qt/single_instance.h"
#include "platform/ui/ui.h"
#include "support/temp_dir.h"

namespace {

using ui::ControlKind;
using ui::qt::QtBackend;

// The one bound every loop in this file shares: RunModal ends a dialog still open after it,
// WhenModalShows gives up after kSafetyMs / 10 = 500 polls of 10 ms, and the system-menu test
// closes a popup still up by then.
constexpr int kSafetyMs = 5000;  // a loop that is still running then is ended as failed

// The style defaults to ui::kTabStop. A style a caller passes replaces it rather than adding to
// it, so the 0 given to the second radio button leaves that button with no style bits at all.
ui::ControlTemplate C(int id, ControlKind kind, std::string text, int x, int y, int cx, int cy,
                      uint32_t style = ui::kTabStop) {
  ui::ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = std::move(text);
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  c.style = style;
  return c;
}

// Every test dialog is 200 by 150 dialog units in an 8-point font. The layout test computes the
// expected window size from exactly these numbers, and it reads the caption back as the window
// title.
ui::DialogTemplate Template(std::vector<ui::ControlTemplate> controls) {
  ui::DialogTemplate t;
  t.name = "TEST";
  t.caption = "Test";
  t.cx = 200;
  t.cy = 150;
  t.fontName = "MS Sans Serif";
  t.fontSize = 8;
  t.style = ui::kDsCaption | ui::kDsSysMenu | ui::kDsModalFrame | ui::kDsCenter;
  t.controls = std::move(controls);
  return t;
}

// A dialog that records what it is told.
class RecordingDialog : public ui::Dialog {
 public:
  using ui::Dialog::Dialog;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of commands, order included.
  struct Command {
    int id;
    int notification;
    friend bool operator==(const Command&, const Command&) = default;
  };
  // Commands are kept in the order they arrive, so a test can check both what was sent and its
  // sequence, as the button-click test does.
  std::vector<Command> commands;
  std::vector<int> sysCommands;
  // Tests set these hooks before Create or DoModal. onInit posts commands or adds tooltips from
  // inside OnInitDialog, and onCommand ends dialogs or opens nested ones.
  std::function<void()> onInit;
  std::function<void(int, int)> onCommand;

 protected:
  bool OnInitDialog() override {
    if (onInit) onInit();
    return true;
  }
  // The command is recorded first, then the hook runs, then the call goes on to
  // ui::Dialog::OnCommand. The tests that expect a posted IDOK or an Escape to end a modal run
  // with that id rely on the base class still seeing every command.
  void OnCommand(int id, int notification) override {
    commands.push_back({id, notification});
    if (onCommand) onCommand(id, notification);
    ui::Dialog::OnCommand(id, notification);
  }
  // System commands are only recorded; they are not passed on to the base class.
  void OnSysCommand(int id) override { sysCommands.push_back(id); }
};

// Lets gtest print a Command, or a vector of them, when an equality expectation fails.
std::ostream& operator<<(std::ostream& out, const RecordingDialog::Command& c) {
  return out << "{" << c.id << ", " << c.notification << "}";
}

// A linear search that ignores order and position, so it holds when the pair appears anywhere in
// the list, once or more than once.
bool Has(const std::vector<RecordingDialog::Command>& commands, int id, int notification) {
  for (const auto& c : commands)
    if (c.id == id && c.notification == notification) return true;
  return false;
}

// Scales with rounding to the nearest whole number, not down: with value 7, numerator 6 and
// denominator 4, it gives (42 + 2) / 4 = 11, where plain division would give 10.
int MulDiv(int value, int numerator, int denominator) {
  return (value * numerator + denominator / 2) / denominator;
}

// Runs the dialog modally; ends it with -2 if it still runs after the safety time.
int RunModal(ui::Dialog& dialog) {
  // The timer lives in this frame, so it is destroyed when RunModal returns and cannot fire into a
  // later dialog.
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&dialog] {
    // The IsOpen check keeps a dialog that has already ended from being ended again. The result -2
    // differs from every result a test expects, so a run cut short by the timer fails its
    // EXPECT_EQ.
    if (dialog.IsOpen()) dialog.EndDialog(-2);
  });
  safety.start(kSafetyMs);
  // DoModal blocks in the dialog's loop, and the safety timer fires from inside that loop.
  return dialog.DoModal();
}

// Runs action once the next modal window (a message box, a chooser) is up.
void WhenModalShows(std::function<void(QWidget*)> action) {
  // The timer is on the heap because this function returns before the modal window exists. The
  // shared counter survives the copies Qt makes of the lambda.
  auto* timer = new QTimer;
  auto started = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action, started] {
    QWidget* modal = QApplication::activeModalWidget();
    // The counter only advances while no modal window is up. After 500 empty ticks the timer stops
    // without running the action, and the call that opened the modal is left to the caller's own
    // safety timer.
    if (modal == nullptr && ++*started < kSafetyMs / 10) return;
    timer->stop();
    // deleteLater rather than delete, because this code runs inside the timer's own timeout
    // signal.
    timer->deleteLater();
    if (modal != nullptr) action(modal);
  });
  timer->start(10);
}

class QtBackendTest : public ::testing::Test {
 protected:
  // Each test installs its own backend. TearDown removes it and then flushes deferred deletes, so
  // timers and windows released with deleteLater are gone before the next test starts.
  void SetUp() override { ui::SetBackend(&backend_); }
  void TearDown() override {
    ui::SetBackend(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens the dialog modeless and waits until its window is active.
  QDialog* Open(ui::Dialog& dialog) {
    // Create opens the dialog modeless and gives false on failure, which Open passes back as
    // nullptr for the callers' ASSERT_NE.
    if (!dialog.Create()) return nullptr;
    QDialog* window = QtBackend::WindowOf(dialog);
    window->activateWindow();
    // Keys and focus changes sent next must reach an active window, so Open waits here until the
    // window is active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return window;
  }

  template <typename W>
  W* Widget(ui::Dialog& dialog, int id) {
    ui::Control* control = dialog.GetControl(id);
    // qobject_cast gives nullptr when the widget is not of type W, so asking for the wrong kind
    // fails an assertion instead of crashing. Single-line edits come back as QLineEdit, multi-line
    // edits as QPlainTextEdit.
    return control == nullptr ? nullptr : qobject_cast<W*>(QtBackend::WidgetOf(*control));
  }

  QtBackend backend_;
};

// ---------------------------------------------------------------------------------------------
// Text between model and widgets

TEST(QtTextTest, ProgramLinesBecomeWidgetLines) {
  struct Case {
    std::vector<std::string> pieces;
    QString shown;
  } cases[] = {
      {{"one\r\ntwo"}, "one\ntwo"},
      {{"one\r", "\ntwo"}, "one\ntwo"},  // CR LF split between two appends
      {{"a\rb\nc"}, "abc"},              // lone CR and LF break no line
      {{"\r\n\r\n"}, "\n\n"},
      {{"end\r"}, "end"},
      {{"gr\xFC\xDF"}, QString::fromUtf8("grüß")},
  };
  // The held flag carries a trailing CR from one piece to the next within a case and starts false
  // for each case. That is why "one\r" followed by "\ntwo" yields a single line break, and why
  // "end\r" yields just "end".
  for (const Case& c : cases) {
    bool held = false;
    QString shown;
    for (const std::string& piece : c.pieces) shown += ui::qt::ToWidgetLines(piece, &held);
    EXPECT_EQ(shown, c.shown) << c.pieces.front();
  }
}

TEST(QtTextTest, WidgetLinesBecomeProgramLines) {
  struct Case {
    QString widget;
    std::string program;
  } cases[] = {
      {"one\ntwo", "one\r\ntwo"},
      {QString("a") + QChar::ParagraphSeparator + "b", "a\r\nb"},
      {QString::fromUtf8("Größe\n"),
       "Gr\xF6\xDF"
       "e\r\n"},
      {QString::fromUtf8("€"), "\x80"},
  };
  // Each widget line break, and a paragraph separator too, becomes CR LF. The last two cases show
  // non-ASCII characters coming back as single program bytes.
  for (const Case& c : cases) EXPECT_EQ(ui::qt::FromWidgetLines(c.widget), c.program);
}

TEST(QtTextTest, Mnemonics) {
  struct Case {
    QString text;
    QString plain;
    QChar letter;
  } cases[] = {
      {"Inf&o about Vidprobe...", "Info about Vidprobe...", QChar(u'o')},
      {"Save && &Quit", "Save & Quit", QChar(u'q')},
      {"No mnemonic", "No mnemonic", QChar()},
      {"Trailing&", "Trailing", QChar()},
  };
  // "&&" is a literal ampersand, not a mnemonic. The letter comes back in lower case ("&Quit"
  // gives q), and an ampersand with nothing after it marks no letter.
  for (const Case& c : cases) {
    EXPECT_EQ(ui::qt::StripMnemonics(c.text), c.plain);
    EXPECT_EQ(ui::qt::MnemonicLetter(c.text), c.letter) << c.text.toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST_F(QtBackendTest, BaseUnitsComeFromTheDialogFont) {
  ui::DialogTemplate t = Template({});
  QFontMetrics metrics(QtBackend::DialogFont(t));
  // The width of all 52 letters is divided by 52 and rounded. With an alphabet 312 pixels wide,
  // units.x is (312 + 26) / 52 = 6.
  int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  ui::BaseUnits units = backend_.DialogBaseUnits(t);
  // units.x is the rounded average letter width just computed, and units.y is the full height of
  // the dialog font.
  EXPECT_EQ(units.x, (alphabet + 26) / 52);
  EXPECT_EQ(units.y, metrics.height());
  EXPECT_EQ(QtBackend::DialogFont(t).pointSize(), 8);
}

TEST_F(QtBackendTest, ControlsSitAtTheirDialogUnitRectangles) {
  struct Case {
    int x, y, cx, cy;
  } cases[] = {{7, 7, 25, 25}, {145, 127, 25, 25}, {11, 41, 126, 17}, {0, 0, 1, 1}};
  std::vector<ui::ControlTemplate> controls;
  int id = 100;
  // Ids run 100, 101, 102, 103 in the order of the cases, and the check loop below replays the
  // same order.
  for (const Case& c : cases)
    controls.push_back(C(id++, ControlKind::PushButton, "B", c.x, c.y, c.cx, c.cy));
  ui::DialogTemplate t = Template(controls);
  RecordingDialog dialog(t);
  ASSERT_NE(Open(dialog), nullptr);
  ui::BaseUnits units = backend_.DialogBaseUnits(t);
  id = 100;
  for (const Case& c : cases) {
    QWidget* widget = Widget<QPushButton>(dialog, id++);
    ASSERT_NE(widget, nullptr);
    // A horizontal dialog unit is a quarter of units.x, and a vertical one an eighth of units.y.
    // With units of 6 and 13, the case {145, 127, 25, 25} lands at x (870 + 2) / 4 = 218 and y
    // (1651 + 4) / 8 = 206.
    EXPECT_EQ(widget->geometry(), QRect(MulDiv(c.x, units.x, 4), MulDiv(c.y, units.y, 8),
                                        MulDiv(c.cx, units.x, 4), MulDiv(c.cy, units.y, 8)))
        << c.x << "," << c.y;
  }
  QDialog* window = QtBackend::WindowOf(dialog);
  // With the same units of 6 and 13, the 200 by 150 template comes to 300 by 244 pixels of client
  // area.
  EXPECT_EQ(window->size(), QSize(MulDiv(200, units.x, 4), MulDiv(150, units.y, 8)));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Test"));
}

TEST_F(QtBackendTest, IconButtonShowsItsIconAndNoText) {
  RecordingDialog dialog(Template({C(1, ControlKind::PushButton, "OK", 7, 7, 25, 25),
                                   C(2, ControlKind::PushButton, "&Cancel", 40, 7, 50, 14)}));
  ASSERT_NE(Open(dialog), nullptr);
  // The result is 1 when an icon exists for the button's caption and 0 when none does.
  EXPECT_EQ(dialog.GetButton(1)->SetIcon(), 1);
  EXPECT_EQ(dialog.GetButton(2)->SetIcon(), 0);  // no icon of that name: the caption shows

  auto* icon = Widget<QPushButton>(dialog, 1);
  EXPECT_FALSE(icon->icon().isNull());
  EXPECT_TRUE(icon->text().isEmpty());
  // The icon fills the button but for a small margin.
  const int side = std::min(icon->width(), icon->height()) - 6;
  EXPECT_EQ(icon->iconSize(), QSize(side, side));
  auto* text = Widget<QPushButton>(dialog, 2);
  EXPECT_TRUE(text->icon().isNull());
  EXPECT_EQ(text->text(), QStringLiteral("&Cancel"));

  // Clearing the icon brings the caption back as the button's text.
  dialog.GetButton(1)->ClearIcon();
  EXPECT_TRUE(icon->icon().isNull());
  EXPECT_EQ(icon->text(), QStringLiteral("OK"));
}

TEST_F(QtBackendTest, TooltipsShowWhileActive) {
  RecordingDialog dialog(Template({C(5, ControlKind::PushButton, "A", 7, 7, 25, 25),
                                   C(6, ControlKind::PushButton, "B", 40, 7, 25, 25)}));
  dialog.onInit = [&dialog] {
    // Tooltips are switched on first. The inactive dialog below adds a tool without this call and
    // must show no tooltip.
    dialog.ActivateTooltips(true);
    dialog.AddTool(5, "Test the installation");
  };
  ASSERT_NE(Open(dialog), nullptr);
  // A tool added after the window is open still reaches its widget, with its text converted on the
  // way.
  dialog.AddTool(6, "\xC4nderungen");  // added while open, Windows-1252 text
  EXPECT_EQ(Widget<QPushButton>(dialog, 5)->toolTip(), QStringLiteral("Test the installation"));
  EXPECT_EQ(Widget<QPushButton>(dialog, 6)->toolTip(), QString::fromUtf8("Änderungen"));

  RecordingDialog inactive(Template({C(5, ControlKind::PushButton, "A", 7, 7, 25, 25)}));
  inactive.onInit = [&inactive] { inactive.AddTool(5, "Hidden"); };
  ASSERT_NE(Open(inactive), nullptr);
  EXPECT_TRUE(Widget<QPushButton>(inactive, 5)->toolTip().isEmpty());
}

TEST_F(QtBackendTest, DialogStateReachesTheWindow) {
  RecordingDialog dialog(Template({}));
  QDialog* window = Open(dialog);
  ASSERT_NE(window, nullptr);
  // The model's single-byte caption is converted before it becomes the window title.
  dialog.SetCaption("Caption \xE4");
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Caption ä"));
  dialog.EnableWindow(false);
  EXPECT_FALSE(window->isEnabled());
  dialog.EnableWindow(true);
  EXPECT_TRUE(window->isEnabled());
  dialog.SetIcon("APPICON");
  EXPECT_FALSE(window->windowIcon().isNull());
  dialog.MoveWindow(40, 50);
  // MoveWindow positions the outer frame, so the test checks frameGeometry rather than geometry.
  EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(40, 50));
}

TEST_F(QtBackendTest, MovingTheWindowMovesTheModel) {
  RecordingDialog dialog(Template({}));
  QDialog* window = Open(dialog);
  ASSERT_NE(window, nullptr);
  ui::Rect before = dialog.WindowRect();
  window->move(before.left + 30, before.top + 20);
  // The move is reported to the model through Qt's events, so the test waits for them before it
  // reads WindowRect.
  QTest::qWait(20);
  EXPECT_EQ(dialog.WindowRect().left, before.left + 30);
  EXPECT_EQ(dialog.WindowRect().top, before.top + 20);
  // A move must not change the size the model records.
  EXPECT_EQ(dialog.WindowRect().width(), before.width());
}

// ---------------------------------------------------------------------------------------------
// The user's input

TEST_F(QtBackendTest, TypingPutsCrLfTextIntoTheModel) {
  RecordingDialog dialog(
      Template({C(10, ControlKind::Edit, "", 7, 7, 150, 60,
                  ui::kMultiline | ui::kWantReturn | ui::kVScroll | ui::kTabStop),
                C(11, ControlKind::Edit, "", 7, 80, 100, 12, ui::kTabStop)}));
  ASSERT_NE(Open(dialog), nullptr);
  auto* multiline = Widget<QPlainTextEdit>(dialog, 10);
  multiline->setFocus();
  QTest::keyClicks(multiline, "ab");
  QTest::keyClick(multiline, Qt::Key_Return);
  QTest::keyClicks(multiline, "c");
  // Return inserted CR LF into the model's text, not the widget's LF.
  EXPECT_EQ(dialog.GetEdit(10)->text(), "ab\r\nc");
  // The caret sits at model offset 5, after "ab\r\nc". The widget counts only 4 characters there,
  // because it holds one character per line break where the model holds two.
  EXPECT_EQ(dialog.GetEdit(10)->Selection(), std::make_pair(size_t{5}, size_t{5}));
  EXPECT_TRUE(Has(dialog.commands, 10, ui::EN_CHANGE));

  auto* line = Widget<QLineEdit>(dialog, 11);
  line->setFocus();
  QTest::keyClicks(line, "x");
  // The key event carries its text explicitly, so the non-ASCII character arrives as typed. The
  // model must then hold it as a single byte.
  QTest::sendKeyEvent(QTest::Click, line, Qt::Key_Adiaeresis, QString::fromUtf8("ä"),
                      Qt::NoModifier);
  EXPECT_EQ(dialog.GetEdit(11)->text(), "x\xE4");
  EXPECT_TRUE(Has(dialog.commands, 11, ui::EN_CHANGE));
}

TEST_F(QtBackendTest, CaretMovesReachTheModel) {
  RecordingDialog dialog(Template({C(10, ControlKind::Edit, "", 7, 7, 150, 60,
                                     ui::kMultiline | ui::kReadOnly | ui::kTabStop)}));
  ASSERT_NE(Open(dialog), nullptr);
  // Set through the model, so the widget holds "one\ntwo\nthree" while the model offsets below
  // count every CR LF as two.
  dialog.GetEdit(10)->SetText("one\r\ntwo\r\nthree");
  auto* edit = Widget<QPlainTextEdit>(dialog, 10);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Down);
  // Down moves the caret from 0 to the start of the second line, which is model offset 5, past
  // "one\r\n".
  EXPECT_EQ(dialog.GetEdit(10)->Selection(), std::make_pair(size_t{5}, size_t{5}));
  QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
  // Shift+End selects "two", from 5 up to 8.
  EXPECT_EQ(dialog.GetEdit(10)->Selection(), std::make_pair(size_t{5}, size_t{8}));
  QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
  // Ctrl+End goes to the end of the text: 3 + 2 + 3 + 2 + 5 = 15.
  EXPECT_EQ(dialog.GetEdit(10)->Selection(), std::make_pair(size_t{15}, size_t{15}));

  // The program's selection reaches the widget.
  dialog.GetEdit(10)->SetSelection(10, 12);
  EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("th"));
}

TEST_F(QtBackendTest, FocusChangesNotifyEdits) {
  RecordingDialog dialog(Template({C(10, ControlKind::Edit, "", 7, 7, 100, 12),
                                   C(11, ControlKind::PushButton, "B", 7, 30, 50, 14)}));
  ASSERT_NE(Open(dialog), nullptr);
  Widget<QLineEdit>(dialog, 10)->setFocus();
  // Taking the focus notifies the edit, and a lost focus has not been reported yet.
  EXPECT_TRUE(Has(dialog.commands, 10, ui::EN_SETFOCUS));
  EXPECT_FALSE(Has(dialog.commands, 10, ui::EN_KILLFOCUS));
  Widget<QPushButton>(dialog, 11)->setFocus();
  EXPECT_TRUE(Has(dialog.commands, 10, ui::EN_KILLFOCUS));
}

TEST_F(QtBackendTest, ListSelectionByTheUserNotifies) {
  RecordingDialog dialog(Template({C(20, ControlKind::ListBox, "", 7, 7, 80, 60),
                                   C(21, ControlKind::ComboBox, "", 100, 7, 80, 60)}));
  ASSERT_NE(Open(dialog), nullptr);
  for (const char* item : {"OVL_YUY2", "OFF_RGB565", "PRI_PAL8"}) {
    dialog.GetList(20)->Add(item);
    dialog.GetList(21)->Add(item);
  }
  // Select here is the program's own call, made before any click by the user.
  dialog.GetList(20)->Select(0);  // the program's own selection notifies nobody
  EXPECT_TRUE(dialog.commands.empty());

  auto* list = Widget<QListWidget>(dialog, 20);
  // The item's text is taken only when the item exists, so a missing item fails the assertion
  // without a null dereference.
  ASSERT_EQ(list->item(2) != nullptr ? list->item(2)->text() : QString(),
            QStringLiteral("PRI_PAL8"));
  EXPECT_EQ(list->currentRow(), 0);
  // The click goes to the viewport at the third item's centre, as a user's click would.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(2)).center());
  EXPECT_EQ(dialog.GetList(20)->Selection(), 2);
  EXPECT_TRUE(Has(dialog.commands, 20, ui::LBN_SELCHANGE));

  auto* combo = Widget<QComboBox>(dialog, 21);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(dialog.GetList(21)->Selection(), combo->currentIndex());
  EXPECT_GE(combo->currentIndex(), 0);
  EXPECT_TRUE(Has(dialog.commands, 21, ui::CBN_SELCHANGE));
  // The template's 60-unit height is not used for the combo box; its height is the closed box's
  // size hint.
  EXPECT_EQ(combo->height(), combo->sizeHint().height());  // closed, not the template's 60 units
}

TEST_F(QtBackendTest, ButtonClicksCheckAndNotify) {
  RecordingDialog dialog(
      Template({C(30, ControlKind::RadioButton, "&One", 7, 7, 60, 10, ui::kGroup | ui::kTabStop),
                C(31, ControlKind::RadioButton, "&Two", 7, 20, 60, 10, 0),
                C(32, ControlKind::CheckBox, "&Check", 7, 33, 60, 10),
                C(33, ControlKind::PushButton, "&Push", 7, 50, 50, 14)}));
  ASSERT_NE(Open(dialog), nullptr);
  dialog.GetButton(30)->SetCheck(true);
  // The point 4 pixels from the left edge, at half the height, is on the indicator, so the click
  // checks the button.
  const QPoint onIndicator(4, Widget<QRadioButton>(dialog, 31)->height() / 2);
  QTest::mouseClick(Widget<QRadioButton>(dialog, 31), Qt::LeftButton, {}, onIndicator);
  EXPECT_TRUE(dialog.GetButton(31)->checked());
  EXPECT_FALSE(dialog.GetButton(30)->checked());
  EXPECT_FALSE(Widget<QRadioButton>(dialog, 30)->isChecked());
  // Clicking a radio button that is already checked leaves it checked, yet it still reports
  // BN_CLICKED, which is why 31 appears twice in the list below.
  QTest::mouseClick(Widget<QRadioButton>(dialog, 31), Qt::LeftButton, {}, onIndicator);  // stays
  EXPECT_TRUE(Widget<QRadioButton>(dialog, 31)->isChecked());
  // The same point lies on the check box's indicator too.
  QTest::mouseClick(Widget<QCheckBox>(dialog, 32), Qt::LeftButton, {}, onIndicator);
  EXPECT_TRUE(dialog.GetButton(32)->checked());
  QTest::mouseClick(Widget<QPushButton>(dialog, 33), Qt::LeftButton);
  // Only the user's clicks are listed. The program's own SetCheck(true) on button 30 added no
  // command.
  EXPECT_EQ(
      dialog.commands,
      (std::vector<RecordingDialog::Command>{
          {31, ui::BN_CLICKED}, {31, ui::BN_CLICKED}, {32, ui::BN_CLICKED}, {33, ui::BN_CLICKED}}));
}

// A multi-line edit box (a result window) shows its text in a fixed-width font, so that a
// report's rules and columns line up; a single-line one keeps the dialog's font.
TEST_F(QtBackendTest, ResultWindowsUseAFixedWidthFont) {
  RecordingDialog dialog(
      Template({C(1012, ControlKind::Edit, "", 7, 7, 150, 60, ui::kMultiline | ui::kReadOnly),
                C(1013, ControlKind::Edit, "", 7, 80, 100, 12)}));
  ASSERT_NE(Open(dialog), nullptr);
  QWidget* log = QtBackend::WidgetOf(*dialog.GetControl(1012));
  QWidget* line = QtBackend::WidgetOf(*dialog.GetControl(1013));
  ASSERT_NE(log, nullptr);
  ASSERT_NE(line, nullptr);
  // The edits are compared through QFontInfo, which reports the font actually resolved, not the
  // family that was asked for.
  EXPECT_TRUE(QFontInfo(log->font()).fixedPitch()) << log->font().family().toStdString();
  EXPECT_FALSE(QFontInfo(line->font()).fixedPitch()) << line->font().family().toStdString();
  // Only the family changes; the point size stays the dialog's.
  EXPECT_EQ(log->font().pointSizeF(), line->font().pointSizeF());
  dialog.DestroyWindow();
}

TEST_F(QtBackendTest, ProgramAppendsOnlyAddToTheWidget) {
  RecordingDialog dialog(Template(
      {C(1012, ControlKind::Edit, "", 7, 7, 180, 120,
         ui::kMultiline | ui::kVScroll | ui::kHScroll | ui::kAutoHScroll | ui::kTabStop)}));
  ASSERT_NE(Open(dialog), nullptr);
  ui::EditBox* log = dialog.GetEdit(1012);
  auto* widget = Widget<QPlainTextEdit>(dialog, 1012);
  log->SetText("Header\r\n");

  struct Change {
    int from, removed, added;
  };
  std::vector<Change> changes;
  // Every change to the widget's document is recorded, so the test can check that an append never
  // removes text and never touches text before the end.
  QObject::connect(widget->document(), &QTextDocument::contentsChange,
                   [&changes](int from, int removed, int added) {
                     changes.push_back({from, removed, added});
                   });
  // The CR and LF come in separate pieces, so the CR is held back until the LF arrives, and the
  // line break appears only once.
  const char* pieces[] = {"DirectDraw", " found\r", "\n", "OVL_YUY2\r\n"};
  for (const char* piece : pieces) {
    // characterCount counts the document's closing paragraph separator, so minus 1 is the length
    // of the visible text.
    int before = widget->document()->characterCount() - 1;
    changes.clear();
    log->Append(piece);
    for (const Change& c : changes) {
      EXPECT_EQ(c.removed, 0) << piece;
      EXPECT_GE(c.from, before) << piece;
    }
  }
  EXPECT_EQ(widget->toPlainText(), QStringLiteral("Header\nDirectDraw found\nOVL_YUY2\n"));
  EXPECT_EQ(log->text(), "Header\r\nDirectDraw found\r\nOVL_YUY2\r\n");

  // SetText, unlike Append, replaces everything the widget shows.
  log->SetText("New");  // a replacement shows the whole new text
  EXPECT_EQ(widget->toPlainText(), QStringLiteral("New"));
}

TEST_F(QtBackendTest, UpdateNowPaintsTheEditBeforeTheLoopComesRound) {
  RecordingDialog dialog(Template({C(1012, ControlKind::Edit, "", 7, 7, 180, 120,
                                     ui::kMultiline | ui::kVScroll | ui::kTabStop)}));
  ASSERT_NE(Open(dialog), nullptr);
  ui::EditBox* log = dialog.GetEdit(1012);
  QWidget* viewport = Widget<QPlainTextEdit>(dialog, 1012)->viewport();
  // Paints still pending from opening the window are handled now, so the counter sees only what
  // the append causes.
  QCoreApplication::processEvents();  // the window's first paint is behind us

  class PaintCounter final : public QObject {
   public:
    int paints = 0;

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      // Returning false lets each paint through to the viewport; the filter only counts.
      return false;
    }
  } counter;
  viewport->installEventFilter(&counter);
  log->Append("Cannot start VxD, Error level: 3\r\n");
  EXPECT_EQ(counter.paints, 0);  // an append alone waits for the event loop
  // UpdateNow paints at once, without waiting for the event loop.
  log->UpdateNow();
  EXPECT_GT(counter.paints, 0);
  viewport->removeEventFilter(&counter);
}

// ---------------------------------------------------------------------------------------------
// Keyboard, loops and messages

TEST_F(QtBackendTest, EscapeEndsTheDialogWithCancel) {
  RecordingDialog dialog(Template({C(1, ControlKind::DefPushButton, "OK", 7, 7, 50, 14)}));
  // A zero-delay timer fires only once DoModal's loop runs, so the key reaches an open dialog.
  QTimer::singleShot(0,
                     [&dialog] { QTest::keyClick(QtBackend::WindowOf(dialog), Qt::Key_Escape); });
  EXPECT_EQ(RunModal(dialog), ui::IDCANCEL);
  EXPECT_FALSE(dialog.IsOpen());
}

TEST_F(QtBackendTest, CloseButtonCancels) {
  RecordingDialog dialog(Template({}));
  // Closing the window directly also gives IDCANCEL as the result.
  QTimer::singleShot(0, [&dialog] { QtBackend::WindowOf(dialog)->close(); });
  EXPECT_EQ(RunModal(dialog), ui::IDCANCEL);
}

TEST_F(QtBackendTest, ReturnPressesTheDefaultButton) {
  struct Case {
    ControlKind kind;  // of the button with id 7
    int expected;      // the command Return gives
  } cases[] = {{ControlKind::DefPushButton, 7}, {ControlKind::PushButton, ui::IDOK}};
  for (const Case& c : cases) {
    RecordingDialog dialog(
        Template({C(10, ControlKind::Edit, "", 7, 7, 100, 12), C(7, c.kind, "Go", 7, 30, 50, 14)}));
    ASSERT_NE(Open(dialog), nullptr);
    Widget<QLineEdit>(dialog, 10)->setFocus();
    QTest::keyClick(Widget<QLineEdit>(dialog, 10), Qt::Key_Return);
    // The expectation passes only when the command with that id was recorded as BN_CLICKED.
    EXPECT_TRUE(Has(dialog.commands, c.expected, ui::BN_CLICKED)) << c.expected;
  }
}

TEST_F(QtBackendTest, ReturnInAMultilineEditThatWantsItMakesALine) {
  struct Case {
    uint32_t style;
    bool newLine;
  } cases[] = {{ui::kMultiline | ui::kWantReturn, true}, {ui::kMultiline, false}};
  for (const Case& c : cases) {
    RecordingDialog dialog(Template({C(10, ControlKind::Edit, "", 7, 7, 100, 40, c.style),
                                     C(7, ControlKind::DefPushButton, "Go", 7, 60, 50, 14)}));
    ASSERT_NE(Open(dialog), nullptr);
    auto* edit = Widget<QPlainTextEdit>(dialog, 10);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.GetEdit(10)->text() == "\r\n", c.newLine);
    EXPECT_EQ(Has(dialog.commands, 7, ui::BN_CLICKED), !c.newLine);
  }
}

TEST_F(QtBackendTest, PostedCommandRunsInsideTheModalLoop) {
  RecordingDialog dialog(Template({}));
  // The command is posted during OnInitDialog and delivered inside the modal loop. Ending the
  // dialog from that command makes 77 DoModal's result.
  dialog.onInit = [&dialog] { dialog.PostCommand(1234); };
  dialog.onCommand = [&dialog](int id, int) {
    if (id == 1234) dialog.EndDialog(77);
  };
  EXPECT_EQ(RunModal(dialog), 77);
}

// A task another thread posts wakes the modal loop and runs on the user-interface thread, in turn
// with the dialog's posted messages.
TEST_F(QtBackendTest, ATaskFromAnotherThreadRunsInsideTheModalLoop) {
  RecordingDialog dialog(Template({}));
  std::thread::id ranOn;
  std::thread worker;
  dialog.onInit = [&] {
    // Given up after a while, so that a task that never runs fails the test rather than hangs it.
    QTimer::singleShot(5000, [&dialog] { dialog.EndDialog(-1); });
    worker = std::thread([&] {
      // The wait lets the modal loop go idle first, so the post must wake it.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the loop waits by then
      platform::tasks::Post([&] {
        ranOn = std::this_thread::get_id();
        // The task ends the dialog itself, so 78 can only be the result if the task ran inside the
        // modal loop.
        dialog.EndDialog(78);
      });
    });
  };
  EXPECT_EQ(RunModal(dialog), 78);
  // The worker is joined only after RunModal returns, because its task uses dialog, and ranOn is
  // read only after the join.
  worker.join();
  // The task ran on the test's own thread, the one running the modal loop.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(QtBackendTest, NestedModalDialogsEndInTurn) {
  RecordingDialog outer(Template({}));
  RecordingDialog inner(Template({}));
  int innerResult = 0;
  outer.onInit = [&outer] { outer.PostCommand(500); };
  outer.onCommand = [&](int id, int) {
    if (id != 500) return;
    inner.onInit = [&inner] { inner.PostCommand(ui::IDOK); };
    // The inner dialog runs its own modal loop inside the outer dialog's command handler. Its
    // posted IDOK ends it through the base class, since no hook ends it.
    innerResult = RunModal(inner);
    // The outer dialog ends only after the inner one has returned.
    outer.EndDialog(9);
  };
  EXPECT_EQ(RunModal(outer), 9);
  EXPECT_EQ(innerResult, ui::IDOK);
}

TEST_F(QtBackendTest, SystemMenuItemDispatchesSysCommand) {
  RecordingDialog dialog(Template({C(10, ControlKind::Edit, "", 7, 7, 100, 12)}));
  // The "&" in the item's text gives Alt+O as a shortcut for it.
  dialog.onInit = [&dialog] { dialog.AppendSystemMenuItem(16, "Inf&o about Vidprobe..."); };
  QDialog* window = Open(dialog);
  ASSERT_NE(window, nullptr);
  // By keyboard, even while an edit has the focus.
  Widget<QLineEdit>(dialog, 10)->setFocus();
  // Alt+O reaches the system menu item even though the edit has the focus, and no letter ends up
  // in the edit.
  QTest::keyClick(Widget<QLineEdit>(dialog, 10), Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(dialog.sysCommands, std::vector<int>{16});
  EXPECT_EQ(dialog.GetEdit(10)->text(), "");

  // From the window's menu.
  QTimer::singleShot(20, [] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      ASSERT_FALSE(menu->actions().isEmpty());
      // The menu keeps the "&" in the item's text rather than stripping it.
      EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Inf&o about Vidprobe..."));
      menu->setActiveAction(menu->actions().front());
      QTest::keyClick(menu, Qt::Key_Return);
    }
  });
  // A menu the timer above failed to pick from is closed after the safety time, so sendEvent
  // returns.
  QTimer::singleShot(kSafetyMs, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(150, 100),
                          window->mapToGlobal(QPoint(150, 100)));
  QApplication::sendEvent(window, &event);
  // Each path, the shortcut and the menu, dispatched item 16 once.
  EXPECT_EQ(dialog.sysCommands, (std::vector<int>{16, 16}));
}

TEST_F(QtBackendTest, KeyStateFollowsTheKeyboard) {
  RecordingDialog dialog(Template({}));
  QDialog* window = Open(dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(ui::IsKeyDown(ui::VK_ESCAPE));
  // Only key events delivered to the window drive IsKeyDown: pressed after the press, released
  // after the release.
  QTest::keyPress(window, Qt::Key_Escape);
  EXPECT_TRUE(ui::IsKeyDown(ui::VK_ESCAPE));
  QTest::keyRelease(window, Qt::Key_Escape);
  EXPECT_FALSE(ui::IsKeyDown(ui::VK_ESCAPE));
}

TEST_F(QtBackendTest, InputWaitsWhileTheKeyboardIsPolled) {
  // A key that arrives while the program polls the keyboard reaches the dialog when the loop is
  // idle again, unless the program drops the waiting input.
  struct Case {
    bool discard;
    bool cancelled;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    RecordingDialog dialog(Template({}));
    QDialog* window = Open(dialog);
    ASSERT_NE(window, nullptr);
    QCoreApplication::postEvent(window,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // Polling the keyboard processes the queued key but holds it back from the dialog. The result
    // of the poll is not checked here.
    ui::IsKeyDown(ui::VK_RETURN);
    EXPECT_TRUE(dialog.commands.empty());  // held
    if (c.discard) ui::DiscardKeyboardInput();
    // A 20 ms loop gives held input its chance to reach the dialog, as the idle modal loop would.
    // With discard false, the held Escape arrives and cancels.
    QEventLoop idle;  // a loop that waits, as the modal loop does
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(Has(dialog.commands, ui::IDCANCEL, ui::BN_CLICKED), c.cancelled) << c.discard;
  }
}

TEST_F(QtBackendTest, AShortPressWhileInputIsHeldIsSeenOnce) {
  // The user presses Escape and lets it go while a long operation keeps the windows responsive:
  // the operation, looking afterwards, sees the key once; if it never looks, the key reaches the
  // dialog when the loop is idle again and no longer counts as pressed.
  for (bool look : {true, false}) {
    RecordingDialog dialog(Template({}));
    QDialog* window = Open(dialog);
    ASSERT_NE(window, nullptr);
    // Queued, so the press and release run only inside KeepResponsive, during what plays the part
    // of a long operation.
    QMetaObject::invokeMethod(
        window, [window] { QTest::keyClick(window, Qt::Key_Escape); }, Qt::QueuedConnection);
    ui::KeepResponsive();
    EXPECT_TRUE(dialog.commands.empty()) << look;  // held
    if (look) {
      EXPECT_TRUE(ui::IsKeyDown(ui::VK_ESCAPE));
      // The short press counts as down once and not again.
      EXPECT_FALSE(ui::IsKeyDown(ui::VK_ESCAPE));
      // Dropping the held input keeps the Escape the operation has already seen from also
      // cancelling the dialog.
      ui::DiscardKeyboardInput();
    }
    QEventLoop idle;
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(Has(dialog.commands, ui::IDCANCEL, ui::BN_CLICKED), !look);
    // Either way the key is no longer pressed once the loop has been idle.
    EXPECT_FALSE(ui::IsKeyDown(ui::VK_ESCAPE)) << look;
  }
}

// ---------------------------------------------------------------------------------------------
// Prompts

TEST_F(QtBackendTest, MessageBoxButtonsAndAnswers) {
  struct Case {
    unsigned style;
    QMessageBox::Icon icon;
    QStringList buttons;  // from left to right
    int press;            // index of the button pressed
    int expected;
  } cases[] = {
      {0x00 | 0x40, QMessageBox::Information, {"OK"}, 0, ui::IDOK},
      {0x01 | 0x30, QMessageBox::Warning, {"OK", "Cancel"}, 1, ui::IDCANCEL},
      {0x03 | 0x20, QMessageBox::Question, {"&Yes", "&No", "Cancel"}, 1, platform::kIdNo},
      {0x04 | 0x10, QMessageBox::Critical, {"&Yes", "&No"}, 0, platform::kIdYes},
      {0x05, QMessageBox::NoIcon, {"&Retry", "Cancel"}, 0, 4},  // IDRETRY
      // Qt lays the buttons out by their roles: the rejecting ones last.
      {0x02, QMessageBox::NoIcon, {"&Retry", "&Ignore", "&Abort"}, 1, platform::kIdIgnore},
      {0x06, QMessageBox::NoIcon, {"&Try Again", "&Continue", "Cancel"}, 1, platform::kIdContinue},
  };
  // Each style pairs with the icon and buttons beside it; Cancel and the rejecting buttons come
  // last.
  for (const Case& c : cases) {
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QStringList shownButtons;
    // Armed before MessageBox blocks, so the action runs from inside the box's own loop.
    WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return;
      shownText = box->text();
      shownIcon = box->icon();
      std::vector<QAbstractButton*> inOrder;
      for (QAbstractButton* b : box->buttons()) inOrder.push_back(b);
      // Buttons are sorted by their x position, because box->buttons() does not give the
      // left-to-right order the user sees.
      std::sort(inOrder.begin(), inOrder.end(),
                [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
      for (QAbstractButton* b : inOrder) shownButtons << b->text();
      // An index past the last button closes the box instead, which a case can use to check what
      // closing answers.
      if (c.press < static_cast<int>(inOrder.size()))
        inOrder[c.press]->click();
      else
        box->close();
    });
    int answer = ui::MessageBox(nullptr, "Line one\r\nLine two", "Vidprobe", c.style);
    EXPECT_EQ(answer, c.expected) << c.style;
    // The CR LF in the message reaches the box as a plain LF.
    EXPECT_EQ(shownText, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(shownIcon, c.icon);
    EXPECT_EQ(shownButtons, c.buttons);
  }
}

TEST_F(QtBackendTest, ChooseFileGivesTheChosenPath) {
  testsupport::TempDir dir;
  std::string existing = dir.path() + "/results.txt";
  std::ofstream(existing) << "x";
  auto makeRequest = [](bool open, bool folder, std::string path, std::string filter,
                        std::string title) {
    ui::FileChooser request;
    request.open = open;
    request.folder = folder;
    // Only an open request demands an existing file; a save or folder request may name one that
    // does not exist yet.
    request.mustExist = open;
    request.path = std::move(path);
    if (!filter.empty()) request.filters.push_back({"Files", filter});
    request.title = std::move(title);
    return request;
  };
  struct Case {
    ui::FileChooser request;
    std::string choose;
    std::string expected;
  } cases[] = {
      {makeRequest(true, false, "", "*.*", "Open"), existing, existing},
      {makeRequest(false, false, dir.path() + "/new.txt", "*.txt", ""), dir.path() + "/new.txt",
       dir.path() + "/new.txt"},
      {makeRequest(false, true, dir.path(), "", ""), dir.path(), dir.path()},
  };
  for (const Case& c : cases) {
    QString title;
    WhenModalShows([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) {
        modal->close();
        return;
      }
      title = chooser->windowTitle();
      // In folder mode the chooser accepts the folder it started in, which is the one the
      // request's path names, so nothing is selected.
      if (!c.request.folder) chooser->selectFile(QString::fromStdString(c.choose));
      // accept is invoked by name, as a slot, the way a click on the chooser's button would end
      // it.
      QMetaObject::invokeMethod(chooser, "accept");
    });
    std::string path;
    EXPECT_TRUE(ui::ChooseFileDialog(nullptr, c.request, &path));
    EXPECT_EQ(path, c.expected);
    if (!c.request.title.empty()) {
      EXPECT_EQ(title.toStdString(), c.request.title);
    }
  }
  // A rejected chooser makes ChooseFileDialog return false and leaves the path it was given
  // unchanged.
  WhenModalShows([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  std::string path = "unchanged";
  EXPECT_FALSE(ui::ChooseFileDialog(nullptr, {}, &path));
  EXPECT_EQ(path, "unchanged");
}

// The save chooser as SaveResultLog asks for it: it opens at the suggested name in its folder,
// offers the filters by their names, and a name typed without an extension gets the text filter's.
TEST_F(QtBackendTest, SaveChooserOffersTheSuggestionAndTheFilters) {
  testsupport::TempDir dir;
  const std::string suggested = dir.path() + "/Vidprobe - DirectDraw 2026-12-13.txt";
  ui::FileChooser request;
  request.open = false;
  request.confirmOverwrite = true;
  request.path = suggested;
  request.title = "Save results";
  request.filters = {{"Text files (*.txt)", "*.txt"}, {"All files (*.*)", "*.*"}};
  struct Case {
    const char* name;
    std::vector<Qt::Key> filterKeys;  // pressed in the filter box, as a user picks a filter
    QString typed;                    // typed as the name; empty: the suggestion stays
    std::string expected;
  };
  const Case cases[] = {
      {"the suggestion", {}, QString(), suggested},
      {"no extension, text filter", {}, QStringLiteral("monday"), dir.path() + "/monday.txt"},
      {"no extension, all files", {Qt::Key_Down}, QStringLiteral("monday"), dir.path() + "/monday"},
      {"to all files and back", {Qt::Key_Down, Qt::Key_Up}, QString(), suggested},
  };
  for (const Case& c : cases) {
    QString title, folder, nameShown;
    QStringList filtersShown;
    WhenModalShows([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) {
        modal->close();
        return;
      }
      title = chooser->windowTitle();
      folder = chooser->directory().absolutePath();
      // These object names come from Qt's own chooser widgets. If they are missing, nothing is
      // pressed or typed and the filter expectation below fails.
      auto* combo = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      if (combo != nullptr) {
        for (int i = 0; i < combo->count(); ++i) filtersShown << combo->itemText(i);
        combo->setFocus();
        // Down moves to "All files (*.*)", and Up after it goes back to the text filter.
        for (Qt::Key key : c.filterKeys) QTest::keyClick(combo, key);
      }
      auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name != nullptr) {
        // An empty typed text leaves the suggested name in the field.
        if (!c.typed.isEmpty()) name->setText(c.typed);
        nameShown = name->text();
      }
      QMetaObject::invokeMethod(chooser, "accept");
    });
    std::string path;
    EXPECT_TRUE(ui::ChooseFileDialog(nullptr, request, &path)) << c.name;
    // Under the text filter a name typed without an extension gets ".txt". Under all files it is
    // kept as typed.
    EXPECT_EQ(path, c.expected) << c.name;
    EXPECT_EQ(title, QStringLiteral("Save results"));
    EXPECT_EQ(folder.toStdString(), dir.path()) << c.name;
    EXPECT_EQ(filtersShown, (QStringList{"Text files (*.txt)", "All files (*.*)"})) << c.name;
    if (c.typed.isEmpty()) {
      EXPECT_EQ(nameShown, QStringLiteral("Vidprobe - DirectDraw 2026-12-13.txt")) << c.name;
    }
  }
}

TEST_F(QtBackendTest, HelpOpensTheFileAtAContext) {
  testsupport::TempDir dir;
  std::string path = dir.path() + "/VIDPRENG.HLP";
  // The file gives a header, a TITLE, the CONTENTS topic id and TOPIC blocks of HTML, and a link
  // in one topic names another topic by "context:" and its id.
  std::ofstream(path)
      << "VIDPROBE-HELP 1\nTITLE Vidprobe Help\nCONTENTS 5376\n"
         "TOPIC 5376 Main window\n<p>The <a href=\"context:4096\">benchmark</a>.</p>\n"
         "TOPIC 4096 Benchmark\n<p>Benchmark topic.</p>\n";
  EXPECT_TRUE(ui::WinHelp(nullptr, path, ui::HELP_CONTEXT, 4096));
  QDialog* viewer = backend_.helpWindow();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  // The title is the topic's name, then " - ", then the file's TITLE.
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Benchmark - Vidprobe Help"));
  auto* browser = viewer->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Benchmark topic.")));

  EXPECT_TRUE(ui::WinHelp(nullptr, path, ui::HELP_CONTEXT, 5376));
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Main window - Vidprobe Help"));
  // setSource with a context URL is the path a clicked link takes, and it switches the viewer to
  // the topic with that id.
  browser->setSource(QUrl(QStringLiteral("context:4096")));  // a link's way
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Benchmark - Vidprobe Help"));

  // A missing topic and a missing file are told in a box.
  for (auto [file, context] : {std::pair{path, 1u}, {dir.path() + "/NONE.HLP", 5376u}}) {
    QString told;
    WhenModalShows([&told](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) told = box->text();
      modal->close();
    });
    // Topic 1 is missing from the file, and NONE.HLP does not exist. Either way the user is told
    // in a box and the call returns false.
    EXPECT_FALSE(ui::WinHelp(nullptr, file, ui::HELP_CONTEXT, context));
    EXPECT_FALSE(told.isEmpty()) << file;
  }

  EXPECT_TRUE(ui::WinHelp(nullptr, path, ui::HELP_QUIT, 0));
  // HELP_QUIT releases the viewer with a deferred delete, so the deletes are flushed before
  // helpWindow() is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(backend_.helpWindow(), nullptr);
}

// A help file with a contents topic that links to a second topic, each long enough to scroll.
std::string WriteLongHelpFile(const testsupport::TempDir& dir) {
  std::string path = dir.Join("VIDPRENG.HLP");
  std::ofstream file(path);
  file << "VIDPROBE-HELP 1\nTITLE Vidprobe Help\nCONTENTS 5376\n"
          "TOPIC 5376 Main window\n<p>The <a href=\"context:4096\">benchmark test</a>.</p>\n";
  // One hundred paragraphs per topic make each one taller than the viewer, so the scroll checks
  // have room to move.
  for (int i = 0; i < 100; ++i) file << "<p>Main window line " << i << ".</p>\n";
  file << "TOPIC 4096 Benchmark\n<p>Benchmark topic.</p>\n";
  for (int i = 0; i < 100; ++i) file << "<p>Benchmark line " << i << ".</p>\n";
  return path;
}

// Where the browser shows the link to href, in its viewport; (-1, -1) when it shows none.
QPoint LinkPosition(QTextBrowser* browser, const QString& href) {
  QTextDocument* document = browser->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(document);
      // The middle character of the anchor is taken, so the point lies well inside the link and
      // not on its edge.
      cursor.setPosition(fragment.position() + fragment.length() / 2);
      // cursorRect is in the browser's viewport coordinates, the same ones ClickAt maps from.
      return browser->cursorRect(cursor).center();
    }
  }
  return QPoint(-1, -1);
}

// Input as the window system delivers it, to the window that shows the widget: a window that a
// modal dialog blocks gets none of it.
void ClickAt(QWidget* widget, QPoint position) {
  QWidget* window = widget->window();
  // The click goes to the QWindow rather than the widget, so Qt applies modal blocking as it would
  // to real input.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    widget->mapTo(window, position));
}

void ClickOn(QWidget* widget) {
  ClickAt(widget, widget->rect().center());
}

void PressKey(QWidget* window, Qt::Key key) {
  // Keys go through the window handle too, to whichever widget in that window has the focus.
  QTest::keyClick(window->windowHandle(), key);
}

TEST_F(QtBackendTest, HelpIsUsableBesideAModalDialog) {
  testsupport::TempDir dir;
  const std::string path = WriteLongHelpFile(dir);
  constexpr int kHelpButton = 9;
  // The dialog at the screen's left edge leaves room on its right; at its right edge, on its left.
  for (bool dialogAtLeft : {true, false}) {
    RecordingDialog dialog(
        Template({C(ui::IDOK, ControlKind::DefPushButton, "OK", 7, 7, 50, 14),
                  C(kHelpButton, ControlKind::PushButton, "Help", 7, 30, 50, 14)}));
    dialog.onCommand = [&](int id, int) {
      // Help is asked for with the dialog as owner, so it is placed beside that dialog.
      if (id == kHelpButton) ui::WinHelp(&dialog, path, ui::HELP_CONTEXT, 5376);
    };
    auto exercise = [&] {
      QDialog* window = QtBackend::WindowOf(dialog);
      ASSERT_NE(window, nullptr);
      const QRect screen = window->screen()->availableGeometry();
      dialog.MoveWindow(
          dialogAtLeft ? screen.left() : screen.right() + 1 - window->frameGeometry().width(),
          screen.top() + 40);
      ClickOn(Widget<QPushButton>(dialog, kHelpButton));

      QPointer<QDialog> help = backend_.helpWindow();
      ASSERT_FALSE(help.isNull());
      auto* browser = help->findChild<QTextBrowser*>();
      ASSERT_NE(browser, nullptr);
      EXPECT_TRUE(QTest::qWaitForWindowActive(help));
      EXPECT_EQ(QApplication::focusWidget(), browser);
      // Beside the dialog, on the side with room, and on the screen.
      const QRect helpRect = help->frameGeometry(), dialogRect = window->frameGeometry();
      EXPECT_FALSE(helpRect.intersects(dialogRect)) << dialogAtLeft;
      // When the dialog is at the left edge, help lies wholly to its right; when the dialog is at
      // the right edge, help lies to its left.
      EXPECT_EQ(helpRect.left() > dialogRect.right(), dialogAtLeft);
      EXPECT_TRUE(screen.contains(helpRect));

      // A click on a link shows its topic; keys scroll it.
      QPoint link = LinkPosition(browser, QStringLiteral("context:4096"));
      // The link must be visible in the viewport, or the click would land elsewhere.
      ASSERT_TRUE(browser->viewport()->rect().contains(link));
      ClickAt(browser->viewport(), link);
      EXPECT_EQ(help->windowTitle().toStdString(), "Benchmark - Vidprobe Help");
      // A newly shown topic starts scrolled to the top.
      EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
      PressKey(help, Qt::Key_PageDown);
      const int scrolled = browser->verticalScrollBar()->value();
      EXPECT_GT(scrolled, 0);
      PressKey(help, Qt::Key_Down);
      EXPECT_GT(browser->verticalScrollBar()->value(), scrolled);

      // Asked again from the dialog: the same window comes back to the front at the new topic.
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      ClickOn(Widget<QPushButton>(dialog, kHelpButton));
      // The help window is reused, not recreated. The QPointer would turn null if the old window
      // had been deleted.
      EXPECT_EQ(backend_.helpWindow(), help.data());
      EXPECT_EQ(help->windowTitle().toStdString(), "Main window - Vidprobe Help");
      EXPECT_TRUE(QTest::qWaitForWindowActive(help));
      EXPECT_EQ(QApplication::focusWidget(), browser);

      // Escape closes help and leaves the dialog open; the keyboard goes back to the dialog.
      PressKey(help, Qt::Key_Escape);
      // Either outcome passes: the help window deleted, or only hidden.
      EXPECT_TRUE(help.isNull() || !help->isVisible());
      EXPECT_TRUE(dialog.IsOpen());
      EXPECT_FALSE(dialog.IsEnding());
      // The Escape that closed help must not reach the dialog as a cancel.
      EXPECT_FALSE(Has(dialog.commands, ui::IDCANCEL, ui::BN_CLICKED));
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      // This Escape, now in the dialog, gives RunModal the IDCANCEL the loop expects.
      PressKey(window, Qt::Key_Escape);
    };
    // The steps run from inside the modal loop. A failed ASSERT only returns from the lambda, so
    // the check afterwards ends the dialog with -3 instead of leaving it open.
    QTimer::singleShot(0, [&] {
      exercise();
      if (dialog.IsOpen() && !dialog.IsEnding()) dialog.EndDialog(-3);  // a failed step above
    });
    EXPECT_EQ(RunModal(dialog), ui::IDCANCEL) << dialogAtLeft;
  }
  ui::WinHelp(nullptr, path, ui::HELP_QUIT, 0);
}

TEST_F(QtBackendTest, ModalWindowsBlockTheDialogsBelowButNotHelp) {
  testsupport::TempDir dir;
  const std::string path = WriteLongHelpFile(dir);
  enum class Blocker { Dialog, MessageBox };
  for (Blocker blocker : {Blocker::Dialog, Blocker::MessageBox}) {
    RecordingDialog outer(Template({C(ui::IDOK, ControlKind::DefPushButton, "OK", 7, 7, 50, 14)}));
    RecordingDialog inner(Template({C(ui::IDOK, ControlKind::DefPushButton, "OK", 7, 7, 50, 14)}));
    bool blocked = false;
    std::string helpTitle;
    outer.onInit = [&outer] { outer.PostCommand(500); };
    outer.onCommand = [&](int id, int) {
      if (id != 500) return;
      ui::WinHelp(&outer, path, ui::HELP_CONTEXT, 5376);
      // The zero-delay timer fires only once the nested modal loop is running, because the calls
      // below block until the modal window closes.
      QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        ASSERT_NE(modal, QtBackend::WindowOf(outer));
        ClickOn(Widget<QPushButton>(outer, ui::IDOK));
        // With the outer dialog blocked, the click on its OK button records no command.
        blocked = !Has(outer.commands, ui::IDOK, ui::BN_CLICKED);
        if (QDialog* help = backend_.helpWindow()) {
          auto* browser = help->findChild<QTextBrowser*>();
          // Help is still usable while the modal window is up, so the link click switches its
          // topic.
          ClickAt(browser->viewport(), LinkPosition(browser, QStringLiteral("context:4096")));
          helpTitle = help->windowTitle().toStdString();
        }
        // Closing the modal window ends the nested loop, and then the outer dialog ends with 7.
        modal->close();
      });
      if (blocker == Blocker::Dialog)
        RunModal(inner);
      else
        ui::MessageBox(&outer, "Text", "Vidprobe", 0);
      outer.EndDialog(7);
    };
    EXPECT_EQ(RunModal(outer), 7);
    EXPECT_TRUE(blocked) << static_cast<int>(blocker);
    EXPECT_EQ(helpTitle, "Benchmark - Vidprobe Help") << static_cast<int>(blocker);
  }
  ui::WinHelp(nullptr, path, ui::HELP_QUIT, 0);
}

TEST(HelpPlacementTest, BesideTheOwnerOnTheScreen) {
  constexpr int kMinWidth = 300;
  const QRect screen(0, 0, 1000, 800);
  struct Case {
    QRect owner;
    QSize size;
    QRect screen;
    QRect expected;
  } cases[] = {
      // Room on the right.
      {{100, 100, 300, 200}, {500, 400}, screen, {404, 100, 500, 400}},
      // Room on the left only.
      {{600, 100, 300, 200}, {500, 400}, screen, {96, 100, 500, 400}},
      // Room on neither side: the roomier one, narrowed to it.
      {{250, 100, 400, 200}, {500, 400}, screen, {654, 100, 346, 400}},
      {{350, 100, 400, 200}, {500, 400}, screen, {0, 100, 346, 400}},
      // Not narrower than the minimum, and still on the screen.
      {{150, 100, 700, 200}, {500, 400}, screen, {700, 100, 300, 400}},
      // Kept on the screen downwards, and no higher than it.
      {{100, 700, 300, 200}, {500, 400}, screen, {404, 400, 500, 400}},
      {{100, 100, 300, 200}, {500, 1000}, screen, {404, 0, 500, 800}},
      // A screen that does not start at the origin.
      {{1100, 50, 300, 200}, {500, 400}, {1000, 0, 1000, 800}, {1404, 50, 500, 400}},
  };
  for (const Case& c : cases) {
    // kMinWidth is the width the narrowing above never goes below.
    QRect place = ui::qt::PlaceBeside(c.owner, c.size, c.screen, kMinWidth);
    EXPECT_EQ(place, c.expected) << c.owner.x() << "," << c.owner.y() << " " << place.x() << ","
                                 << place.y() << " " << place.width() << "x" << place.height();
  }
}

// ---------------------------------------------------------------------------------------------
// The program's language

// In German, Qt's own texts are German while the backend runs: the standard buttons of message
// boxes and button boxes, the file chooser's.
TEST(QtLanguageTest, QtsOwnDialogsSpeakTheProgramsLanguage) {
  auto cancelText = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
  };
  auto yesText = [] {
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
  };
  auto saveTitle = [] {
    QFileDialog chooser;
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    return chooser.windowTitle();
  };
  namespace res = platform::resources;
  // The language is set before each backend is built, and each check runs while that backend
  // exists.
  res::OverrideLanguage(res::Language::German);
  {
    QtBackend german;
    EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(yesText(), QStringLiteral("&Ja"));
    EXPECT_EQ(saveTitle(), QStringLiteral("Speichern unter"));
  }
  res::OverrideLanguage(res::Language::English);
  {
    QtBackend english;
    // Once the German backend is gone and English is set, Qt's texts are English again.
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
    EXPECT_EQ(yesText(), QStringLiteral("&Yes"));
  }
  // nullopt takes the override away, so later tests see the language the program would choose
  // itself.
  res::OverrideLanguage(std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// One running copy

TEST_F(QtBackendTest, SecondStartRaisesTheFirst) {
  testsupport::TempDir root;
  RecordingDialog first(Template({}));
  RecordingDialog second(Template({}));
  QDialog* firstWindow = Open(first);
  QDialog* secondWindow = Open(second);
  ASSERT_NE(secondWindow, nullptr);
  firstWindow->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(firstWindow));

  // The first call finds no running copy, returns false and starts listening under this root's
  // name.
  EXPECT_FALSE(ui::qt::RaiseRunningInstance(root.path()));  // the first copy: it listens
  // The second call reaches that listener, returns true and asks it to raise its window.
  EXPECT_TRUE(ui::qt::RaiseRunningInstance(root.path()));   // a later one finds it
  // The first copy's active dialog (the one opened last) comes to the front.
  EXPECT_TRUE(QTest::qWaitForWindowActive(secondWindow, kSafetyMs));
  ui::qt::StopListening();
  // After StopListening nobody answers, so the next call again starts listening. The second
  // StopListening ends that too.
  EXPECT_FALSE(ui::qt::RaiseRunningInstance(root.path()));  // nobody listens: first again
  ui::qt::StopListening();

  // The instance name depends on the root path, so copies using different roots do not find each
  // other.
  EXPECT_NE(ui::qt::InstanceName("/a"), ui::qt::InstanceName("/b"));
  // rfind at position 0 tests for a prefix: each name begins with the fixed string checked here.
  EXPECT_EQ(ui::qt::InstanceName("/a").rfind("vidprobe-", 0), 0u);
}

}  // namespace
