/*
 * Tests the helpers dialogs share: keeping a window rectangle on screen, loading a filter string
 * with zero separators, saving and restoring a dialog's position through the settings store, and
 * the file and folder choosers. Position tests set the settings root, then create a registry
 * database inside a temporary machine root, so nothing stored survives between tests. Chooser
 * tests run their body through Scripted, which feeds parsed script actions to a headless backend
 * and returns everything it printed, so the tests can search for message box text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/config_file.h"
#include "common/dialog_support.h"
#include "common/settings.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/ui/headless.h"
#include "platform/ui/script.h"
#include "support/temp_dir.h"

namespace {

TEST(KeepWindowOnScreen, PullsWindowsBack) {
  struct Case {
    ui::Rect rect;
    int left, top;
  };
  // Each rectangle keeps its size and moves just far enough to fit a 640x480 screen: {500, 400,
  // 700, 600} is 200 by 200, so left becomes 640 - 200 = 440 and top 480 - 200 = 280; {5000, 5000,
  // 5100, 5100} is 100 by 100 and lands at 540, 380.
  const Case cases[] = {
      {{-20, 10, 300, 200}, 0, 10},
      {{500, 400, 700, 600}, 440, 280},
      {{10, 10, 100, 100}, 10, 10},
      {{-50, -50, 10, 10}, 0, 0},
      // Wider than the screen: the right edge lands on the screen's edge.
      {{0, 0, 800, 100}, -160, 0},
      {{5000, 5000, 5100, 5100}, 540, 380},
  };
  for (const Case& c : cases) {
    ui::Rect moved = common::OnScreenRect(c.rect, 640, 480);
    EXPECT_EQ(moved.left, c.left) << c.rect.left;
    EXPECT_EQ(moved.top, c.top) << c.rect.top;
    EXPECT_EQ(moved.width(), c.rect.width());
    EXPECT_EQ(moved.height(), c.rect.height());
  }
}

TEST(LoadFilterString, SeparatorBecomesZero) {
  platform::resources::OverrideLanguage(platform::resources::Language::English);
  // Resource 139 read into 80 characters gives 14 bytes, each part followed by a zero.
  EXPECT_EQ(common::LoadFilterString(139, 80), std::string("All files\0*.*\0", 14));
  EXPECT_EQ(common::LoadFilterString(139, 5),
            std::string("All\0", 4));  // cut: "All " loses its blank
  // An id with no string gives an empty result.
  EXPECT_EQ(common::LoadFilterString(1, 80), "");
  platform::resources::OverrideLanguage(platform::resources::Language::German);
  EXPECT_EQ(common::LoadFilterString(139, 80), std::string("Alle Dateien\0*.*\0", 17));
  // Clearing the override returns later tests to the default language.
  platform::resources::OverrideLanguage(std::nullopt);
}

class WindowPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
  }
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.name = "TEST";
    t.x = 10;
    t.y = 10;
    t.cx = 100;
    t.cy = 50;
    return t;
  }
  testsupport::TempMachineRoot root_;
};

TEST_F(WindowPositionTest, RestoredOnlyFromSixteenBytesAndPulledOnScreen) {
  ui::Dialog dialog(Template());
  dialog.MoveWindow(30, 40);
  const ui::Rect start = dialog.WindowRect();
  // With no stored value the dialog stays where it is.
  common::RestoreWindowPosition(dialog, "OPTIONS");  // nothing stored
  EXPECT_EQ(dialog.WindowRect(), start);

  common::SaveWindowPosition(dialog, "OPTIONS");
  dialog.MoveWindow(0, 0);
  common::RestoreWindowPosition(dialog, "OPTIONS");
  EXPECT_EQ(dialog.WindowRect(), start);

  // A position off every screen comes back onto it.
  common::SaveWindowPosition("OPTIONS", common::WindowRect{5000, -300, 5010, -290});
  common::RestoreWindowPosition(dialog, "OPTIONS");
  ui::ScreenInfo screen = ui::Screen();
  EXPECT_EQ(dialog.WindowRect().right, screen.width);
  EXPECT_EQ(dialog.WindowRect().top, 0);

  // Another type or size leaves the dialog where it is.
  const uint8_t eight[8] = {1, 0, 0, 0, 1, 0, 0, 0};
  // Only a 16-byte binary value is taken as a position, so eight bytes and the string below are
  // both ignored.
  common::SetSettingBinary("OPTIONS", "WINDOW", eight, sizeof(eight));
  dialog.MoveWindow(30, 40);
  common::RestoreWindowPosition(dialog, "OPTIONS");
  EXPECT_EQ(dialog.WindowRect(), start);
  common::SetSettingString("OPTIONS", "WINDOW", "0 0 100 100");
  common::RestoreWindowPosition(dialog, "OPTIONS");
  EXPECT_EQ(dialog.WindowRect(), start);
}

}  // namespace

namespace {

// Runs body under a scripted user; returns what the run printed.
std::string Scripted(const std::string& script, const std::function<void()>& body, int* exitCode) {
  std::ostringstream out, err;
  ui::HeadlessBackend backend(out, err);
  std::vector<ui::script::Action> actions;
  ui::script::ParseError error;
  // A script that fails to parse is reported with the parser's message, but the body still runs.
  EXPECT_TRUE(ui::script::ParseScript(script, &actions, &error)) << error.message;
  backend.SetScript(std::move(actions));
  *exitCode = backend.Run(body);
  // Standard output and error are joined so a message written to either one can be found.
  return out.str() + err.str();
}

// The script answers the three prompts in order: a file, a folder given with a trailing slash, and
// a cancel.
TEST(Choosers, FileAndFolder) {
  platform::resources::OverrideLanguage(platform::resources::Language::English);
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("report.txt"), "");
  int code = 0;
  std::string path = "unchanged", folder = "unchanged", cancelled = "unchanged";
  int chosenFile = -1, chosenFolder = -1, cancel = -1;
  std::string output = Scripted(
      "answer file " + dir.Join("report.txt") + "\nanswer folder " + dir.path() +
          "/\nanswer file cancel\n",
      [&] {
        // ChooseFile returns 1 and writes the path when a file is chosen, and returns 0 with the
        // string untouched on cancel.
        chosenFile = common::ChooseFile(path, false, 139, 0, 0);
        chosenFolder = common::ChooseFolder(folder, 0);
        cancel = common::ChooseFile(cancelled, true, 139, 0, common::kOfnFileMustExist);
      },
      &code);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(chosenFile, 1);
  EXPECT_EQ(path, dir.Join("report.txt"));
  EXPECT_EQ(chosenFolder, 1);
  EXPECT_EQ(folder, dir.path());  // no trailing separator
  EXPECT_EQ(cancel, 0);
  EXPECT_EQ(cancelled, "unchanged");
  platform::resources::OverrideLanguage(std::nullopt);
}

TEST(Choosers, APathTooLongForTheProgramIsRefusedWithAMessage) {
  platform::resources::OverrideLanguage(platform::resources::Language::English);
  // At 5 + 300 + 4 = 309 characters, the path is past the 259-character limit.
  std::string longPath = "/tmp/" + std::string(300, 'a') + ".txt";
  int code = 0;
  std::string path = "unchanged";
  int chosen = -1;
  // The second script line dismisses the message box that refuses the path.
  std::string output = Scripted(
      "answer file " + longPath + "\nanswer box OK\n",
      [&] { chosen = common::ChooseFile(path, false, 139, 0, 0); }, &code);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(path, "unchanged");
  EXPECT_NE(output.find("box: Vidprobe: The chosen path is longer than 259 characters"),
            std::string::npos)
      << output;
  platform::resources::OverrideLanguage(std::nullopt);
}

}  // namespace
