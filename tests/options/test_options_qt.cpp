// The Options dialog with the Qt backend, off screen: the edits' values enter the dialog when the
// focus leaves them, and OK pressed straight after typing saves what was typed last.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "options/options_dialog.h"
#include "options_fixture.h"
#include "platform/ui/qt/qt_backend.h"

namespace {

using ui::qt::QtBackend;

constexpr int kSafetyMs = 5000;

class OptionsQtTest : public optionstest::OptionsMachine {
 protected:
  void SetUp() override {
    OptionsMachine::SetUp();
    ui::SetBackend(&backend_);
  }
  void TearDown() override {
    ui::SetBackend(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OptionsMachine::TearDown();
  }

  template <typename W>
  static W* Widget(ui::Dialog& dialog, int id) {
    return qobject_cast<W*>(QtBackend::WidgetOf(*dialog.GetControl(id)));
  }

  // Runs the dialog modally; once its window is active, user() plays the user. A dialog still
  // open after the safety time is ended with -2.
  int RunAsUser(options::OptionsDialog& dialog, std::function<void()> user) {
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&dialog] {
      if (dialog.IsOpen()) dialog.EndDialog(-2);
    });
    safety.start(kSafetyMs);
    QTimer::singleShot(0, [&dialog, user] {
      QDialog* window = QtBackend::WindowOf(dialog);
      window->activateWindow();
      if (QTest::qWaitForWindowActive(window)) user();
    });
    return dialog.DoModal();
  }

  // Types into an edit as a user does: focus, select all, keys.
  static void Type(QLineEdit* edit, const char* text) {
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  QtBackend backend_;
};

TEST_F(OptionsQtTest, ValuesEnterWhenTheFocusLeavesTheEdits) {
  options::OptionsDialog dialog;
  bool plusBefore = true, plusAfter = false;
  QString shownCount;
  int selectedCount = 0;
  int result = RunAsUser(dialog, [&] {
    auto* width = Widget<QLineEdit>(dialog, options::kEditNewWidth);
    auto* height = Widget<QLineEdit>(dialog, options::kEditNewHeight);
    auto* plus = Widget<QPushButton>(dialog, options::kButtonAddMode);
    Type(width, "720");
    QTest::keyClick(width, Qt::Key_Tab);
    Type(height, "576");
    plusBefore = plus->isEnabled();  // the height has not left its edit yet
    QTest::keyClick(height, Qt::Key_Tab);
    plusAfter = plus->isEnabled();
    QTest::mouseClick(plus, Qt::LeftButton);
    selectedCount = Widget<QListWidget>(dialog, options::kListSelectedModes)->count();
    // The count is clamped and shown again as the focus moves on.
    auto* count = Widget<QLineEdit>(dialog, options::kEditTestScreens);
    Type(count, "0");
    QTest::keyClick(count, Qt::Key_Tab);
    shownCount = count->text();
    QTest::mouseClick(Widget<QPushButton>(dialog, ui::IDCANCEL), Qt::LeftButton);
  });
  EXPECT_EQ(result, ui::IDCANCEL);
  EXPECT_FALSE(plusBefore);
  EXPECT_TRUE(plusAfter);
  EXPECT_EQ(selectedCount, 4);
  EXPECT_EQ(shownCount, QStringLiteral("1"));
  EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", -1), -1);  // cancelled
}

// Adding a resolution from the keyboard: the add button goes grey and the focus moves to the list
// of selected modes, so that the next Return does not remove a mode.
TEST_F(OptionsQtTest, AfterAddingTheFocusIsOnTheSelectedModes) {
  options::OptionsDialog dialog;
  QWidget* focused = nullptr;
  QWidget* selectedModes = nullptr;
  int countAfterAdd = 0, countAfterReturn = 0;
  RunAsUser(dialog, [&] {
    auto* width = Widget<QLineEdit>(dialog, options::kEditNewWidth);
    auto* height = Widget<QLineEdit>(dialog, options::kEditNewHeight);
    auto* plus = Widget<QPushButton>(dialog, options::kButtonAddMode);
    auto* list = Widget<QListWidget>(dialog, options::kListSelectedModes);
    selectedModes = list;
    Type(width, "720");
    QTest::keyClick(width, Qt::Key_Tab);
    Type(height, "576");
    QTest::keyClick(height, Qt::Key_Tab);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    focused = QApplication::focusWidget();
    countAfterAdd = list->count();
    if (focused != nullptr) QTest::keyClick(focused, Qt::Key_Return);
    countAfterReturn = list->count();
    if (dialog.IsOpen()) dialog.EndDialog(ui::IDCANCEL);
  });
  EXPECT_EQ(focused, selectedModes);
  EXPECT_EQ(countAfterAdd, 4);
  EXPECT_EQ(countAfterReturn, 4);
}

TEST_F(OptionsQtTest, OkStraightAfterTypingSavesWhatWasTypedLast) {
  struct Case {
    const char* name;
    std::function<void(ui::Dialog&, QLineEdit*)> pressOk;
  };
  const Case cases[] = {{"mouse on OK",
                         [](ui::Dialog& dialog, QLineEdit*) {
                           QTest::mouseClick(Widget<QPushButton>(dialog, ui::IDOK), Qt::LeftButton);
                         }},
                        {"Return in the edit", [](ui::Dialog&, QLineEdit* edit) {
                           QTest::keyClick(edit, Qt::Key_Return);
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 100);
    options::OptionsDialog dialog;
    int result = RunAsUser(dialog, [&] {
      auto* path = Widget<QLineEdit>(dialog, options::kEditPicturePath);
      Type(path, "/typed/path");
      auto* count = Widget<QLineEdit>(dialog, options::kEditTestScreens);
      Type(count, "12345");
      c.pressOk(dialog, count);
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", -1), 9999);
    EXPECT_EQ(common::ReadTestFilePath(), "/typed/path");
  }
}

}  // namespace
