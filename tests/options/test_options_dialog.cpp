// The Options dialog under a scripted user (the headless backend) on a temporary machine root.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <sstream>

#include "options/options_dialog.h"
#include "options_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/script.h"

namespace {

using optionstest::RegistryDump;
using optionstest::Section;

// Each case gives the text, the range and the expected result. -1 marks text that is not one plain
// decimal: blanks may surround it and one sign may lead it, but a second sign, a hex prefix,
// letters or an inner blank all give -1. Numbers outside the range take the nearest bound.
TEST(ClampedNumber, ReadsSignedDecimalsAndClamps) {
  struct Case {
    const char* text;
    int32_t minimum, maximum, expected;
  };
  // "4294967297" is 2^32 + 1, so a 32-bit wrap would give 1, which lies in range. The expected
  // 9999 shows the clamp works on the full value. The 23-digit case goes past 64 bits and still
  // clamps.
  const Case cases[] = {
      {"42", 1, 9999, 42},
      {"007", 1, 9999, 7},
      {"  42 ", 1, 9999, 42},
      {"+12", 1, 9999, 12},
      {"-5", 1, 9999, 1},
      {"0", 1, 9999, 1},
      {"20000", 1, 9999, 9999},
      {"4294967297", 1, 9999, 9999},  // beyond 32 bits: no wrap to 1
      {"99999999999999999999999", 0, 9999, 9999},
      {"-99999999999", 0, 9999, 0},
      {"15", 0, 9999, 15},
      {"", 1, 9999, -1},
      {"   ", 1, 9999, -1},
      {"-", 1, 9999, -1},
      {"abc", 1, 9999, -1},
      {"12abc", 1, 9999, -1},
      {"1 2", 1, 9999, -1},
      {"0x10", 0, 9999, -1},
      {"--1", 0, 9999, -1},
  };
  // The text goes into the failure message, so a failing row names itself.
  for (const Case& c : cases)
    EXPECT_EQ(options::ClampedNumber(c.text, c.minimum, c.maximum), c.expected) << c.text;
}

// Each Run builds a fresh backend and dialog, but the machine root and its registry belong to the
// fixture. Whatever one Run saves is what the next Run in the same test opens with.
class OptionsDialogTest : public optionstest::OptionsMachine {
 protected:
  // Runs the dialog under the script; what the run printed. The dialog's result in *result.
  std::string Run(const std::string& script, int* result = nullptr) {
    // The returned text is everything written to out followed by everything written to err, so
    // expectations list the dialog's trace and its messages as one string.
    std::ostringstream out, err;
    ui::HeadlessBackend backend(out, err);
    std::vector<ui::script::Action> actions;
    ui::script::ParseError error;
    // A script that fails to parse fails the test with the parser's message, but the backend still
    // runs whatever actions were parsed.
    EXPECT_TRUE(ui::script::ParseScript(script, &actions, &error)) << error.message;
    backend.SetScript(std::move(actions));
    int ended = 0;
    // The dialog is built and run inside the backend's loop. Run must return 0; otherwise both
    // streams are printed to show how far the script got.
    EXPECT_EQ(backend.Run([&] {
      options::OptionsDialog dialog;
      ended = dialog.DoModal();
    }),
              0)
        << out.str() << err.str();
    // Callers that only check output or stores pass no pointer, and the result of DoModal is then
    // dropped.
    if (result != nullptr) *result = ended;
    return out.str() + err.str();
  }
  // Builds what the backend prints for "dump id". For example, Dump(1047, "100\n") gives "--- dump
  // 1047\n100\n---\n", and empty lines give the header followed directly by "---".
  static std::string Dump(int id, const std::string& lines) {
    return "--- dump " + std::to_string(id) + "\n" + lines + "---\n";
  }
};

// Both settings are stored before the dialog opens, so the two path edits must show them.
TEST_F(OptionsDialogTest, OpeningFillsTheListsAndEditsFromTheStores) {
  common::SetSettingString("OPTIONS", "TESTFILEPATH", "/pictures");
  common::SetSettingString("VIDPROBE", "MPEGFILE", "/films/test.mpg");
  std::string output =
      Run("dump 1045\ndump 1043\ndump 1049\ndump 1048\ndump 1041\ndump 1042\ndump 1047\n"
          "dump 1044\nstate 7\nstate 8\nstate 5\nstate 6\nstate 10\nstate 11\nstate 1\n");
  // Areas in list 1045: 640 x 480 = 307200 (twice) before 1024 x 768 = 786432. In 1043, MODE_2 is
  // missing though NUMBERS is 3, and 16 x 16 = 256 comes before 800 x 600. List 1048 sorts by
  // text: F, G, N, "Of", "Ov". Nothing is stored for the number, and 100 is shown. Only OK starts
  // enabled.
  EXPECT_EQ(output, "open 143\n" +
                        // By area; the upper-case X is skipped, the duplicate listed twice.
                        Dump(1045, "640 x 480\n640 x 480\n1024 x 768\n") +
                        Dump(1043, "16 x 16\n800 x 600\n") +
                        // Alphabetical; a key without a description is not shown.
                        Dump(1049, "Overlay, YUV 4:2:2 (YUY2)\nPrimary, palette 8 bit\n") +
                        Dump(1048, std::string(optionstest::kFit59) + "\n" + optionstest::kLong60 +
                                       "\nNo data file for this surface\nOff-screen, RGB 5-6-5\n"
                                       "Overlay, YUV 4:2:2 (UYVY)\n") +
                        Dump(1041, "/pictures\n") + Dump(1042, "/films/test.mpg\n") +
                        Dump(1047, "100\n") + Dump(1044, "") +
                        "state 7 disabled icon PLUS\nstate 8 disabled icon MINUS\n"
                        "state 5 disabled icon RARROW\nstate 6 disabled icon LARROW\n"
                        "state 10 disabled icon RARROW\nstate 11 disabled icon LARROW\n"
                        "state 1 enabled icon OK\n"
                        "close 143\n");
}

// A stored 0 or -7 is raised to 1, but a stored 20000 is shown as it is. A typed number is capped
// at 9999 (see the clamping test below).
TEST_F(OptionsDialogTest, StoredNumberOfTestPicturesIsAtLeastOne) {
  const std::pair<int32_t, const char*> cases[] = {{0, "1\n"}, {-7, "1\n"}, {20000, "20000\n"}};
  // Every case opens a new dialog, so each one reads the value stored just before it.
  for (const auto& [stored, shown] : cases) {
    common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", stored);
    EXPECT_EQ(Run("dump 1047\n"), "open 143\n" + Dump(1047, shown) + "close 143\n") << stored;
  }
}

// PLUS is enabled only for a new resolution whose two sides are both at least 16. Traces: " 0800 "
// reads as 800, giving the known 800 x 600. "99999" clamps to 9999, giving a new 9999 x 16. "-5"
// clamps to 0. "0768" reads as 768, giving the listed 1024 x 768. 16 x 16 is already available,
// while 16 x 17 and 720 x 576 are new.
TEST_F(OptionsDialogTest, PlusNeedsANewResolutionOfAtLeast16By16) {
  struct Case {
    const char* width;
    const char* height;
    bool enabled;
  };
  const Case cases[] = {
      {"15", "480", false},     {"16", "17", true},   {"16", "16", false},  // in the available list
      {"640", "480", false},                                                // in the selected list
      {" 0800 ", "600", false},                                             // 800 x 600 is known
      {"99999", "16", true},                                                // 9999 x 16
      {"abc", "480", false},    {"", "480", false},   {"+32", "-5", false},  // 32 x 0
      {"1024", "0768", false},  {"720", "576", true},
  };
  // Each edit gets a "leave" after its text, because the height only counts once its edit loses
  // focus.
  for (const Case& c : cases) {
    std::string output = Run(std::string("text 1044 ") + c.width + "\nleave 1044\ntext 1046 " +
                             c.height + "\nleave 1046\nstate 7\n");
    EXPECT_EQ(output, std::string("open 143\nstate 7 ") + (c.enabled ? "enabled" : "disabled") +
                          " icon PLUS\nclose 143\n")
        << c.width << " x " << c.height;
  }
}

// The first state query comes before the height edit loses focus and sees PLUS disabled. The
// second comes after, and the same text now enables PLUS.
TEST_F(OptionsDialogTest, TheHeightCountsOnlyOnceTheEditLosesTheFocus) {
  std::string output =
      Run("text 1044 720\nleave 1044\ntext 1046 576\nstate 7\nleave 1046\nstate 7\n");
  EXPECT_EQ(output, "open 143\nstate 7 disabled icon PLUS\nstate 7 enabled icon PLUS\nclose 143\n");
}

// A selection in 1043 enables only the right arrow. A selection in 1045 enables the left arrow and
// MINUS, so MINUS follows list 1045. Lists 1048 and 1049 drive buttons 10 and 11 the same way.
// After click 5, list 1043 is still enabled but has no selection.
TEST_F(OptionsDialogTest, SelectionsEnableTheMoveButtons) {
  std::string output =
      Run("select 1043 #0\nstate 5\nstate 6\nstate 8\n"
          "select 1045 #2\nstate 6\nstate 8\n"
          "select 1048 #3\nstate 10\nstate 11\n"
          "select 1049 #1\nstate 11\n"
          // A move leaves neither list with a selection.
          "click 5\nstate 5\nstate 6\nstate 8\nstate 1043\n");
  EXPECT_EQ(output,
            "open 143\n"
            "state 5 enabled icon RARROW\nstate 6 disabled icon LARROW\n"
            "state 8 disabled icon MINUS\n"
            "state 6 enabled icon LARROW\nstate 8 enabled icon MINUS\n"
            "state 10 enabled icon RARROW\nstate 11 disabled icon LARROW\n"
            "state 11 enabled icon LARROW\n"
            "state 5 disabled icon RARROW\nstate 6 disabled icon LARROW\n"
            "state 8 disabled icon MINUS\nstate 1043 enabled\n"
            "close 143\n");
}

// Area traces: 720 x 576 = 414720 lands between 307200 and 786432. 480 x 640 has the same 307200
// and goes after both 640 x 480 entries. 16 x 16, moved over, goes first. 1024 x 768 goes after
// 800 x 600 in 1043.
TEST_F(OptionsDialogTest, ResolutionsStayInOrderOfAreaAndOkSavesThem) {
  int result = 0;
  std::string output = Run(
      // PLUS puts 720 x 576 between 640 x 480 and 1024 x 768 and is disabled afterwards.
      "text 1044 720\nleave 1044\ntext 1046 576\nleave 1046\nclick 7\nstate 7\ndump 1045\n"
      // 480 x 640 has the area of 640 x 480 and goes after it.
      "text 1044 480\nleave 1044\ntext 1046 640\nleave 1046\nclick 7\n"
      // Moves both ways: by area into the other list.
      "select 1043 16 x 16\nclick 5\nselect 1045 1024 x 768\nclick 6\n"
      // MINUS deletes: the resolution goes to neither list.
      "select 1045 720 x 576\nclick 8\n"
      "dump 1045\ndump 1043\nclick 1\n",
      &result);
  // OK is pressed by "click 1", and DoModal reports IDOK.
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(output, "open 143\nstate 7 disabled icon PLUS\n" +
                        Dump(1045, "640 x 480\n640 x 480\n720 x 576\n1024 x 768\n") +
                        Dump(1045, "16 x 16\n640 x 480\n640 x 480\n480 x 640\n") +
                        Dump(1043, "800 x 600\n1024 x 768\n") + "close 143\n");
  // On OK the list is written back as NUMBERS plus MODE_1..MODE_n, numbered without gaps. The
  // upper-case "640X480" entry no longer appears, and in NOTESTMODES the old MODE_3 becomes MODE_2
  // with NUMBERS=2.
  EXPECT_EQ(Section("TESTMODES"),
            "NUMBERS=4\nMODE_1=16 x 16\nMODE_2=640 x 480\nMODE_3=640 x 480\nMODE_4=480 x 640\n");
  EXPECT_EQ(Section("NOTESTMODES"), "NUMBERS=2\nMODE_1=800 x 600\nMODE_2=1024 x 768\n");
}

// The two catalogue sections are captured before the dialog runs, so the last check can compare
// them byte for byte.
TEST_F(OptionsDialogTest, OkWritesEverySettingAndTheSurfaceSelections) {
  const std::string catalogue = Section("TESTFILENAMES") + Section("TESTFILEDESCRIPTIONS");
  int result = 0;
  std::string output =
      Run("text 1041 /data/pictures\nleave 1041\ntext 1042 /data/film.mpg\nleave 1042\n"
          "text 1047 250\nleave 1047\n"
          // Alphabetical moves both ways.
          "select 1048 Off-screen, RGB 5-6-5\nclick 10\n"
          "select 1049 Primary, palette 8 bit\nclick 11\ndump 1049\n"
          "click 1\n",
          &result);
  EXPECT_EQ(result, ui::IDOK);
  // "Off-screen" moves in and sorts before "Overlay" by its description, not by its key.
  EXPECT_EQ(output, "open 143\n" +
                        Dump(1049, "Off-screen, RGB 5-6-5\nOverlay, YUV 4:2:2 (YUY2)\n") +
                        "close 143\n");
  // OK also saves the window position, and the stored rectangle has a positive width.
  EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", 0), 250);
  EXPECT_EQ(common::ReadTestFilePath(), "/data/pictures");
  EXPECT_EQ(common::ReadMpegFile(), "/data/film.mpg");
  common::WindowRect rect;
  ASSERT_TRUE(common::ReadWindowPosition("OPTIONS", &rect));
  EXPECT_GT(rect.right, rect.left);
  // Saved in list order, each under its own key with the data file of "TESTFILENAMES"; the key
  // without a description and the surface without a data file are gone.
  EXPECT_EQ(Section("TESTFILES"), "OFF_5R6G5B=RGB565.RAW\nOVL_YUY2=YUY2.RAW\n");
  // NOTESTFILES follows the order of descriptions (Fifty, Generic, Overlay, Primary). NOFILE is
  // dropped because TESTFILENAMES gives it no data file.
  EXPECT_EQ(Section("NOTESTFILES"),
            "FIT59=FIT.RAW\nLONG60=LONG.RAW\nOVL_UYVY=UYVY.RAW\nPRI_PAL8=PAL8.RAW\n");
  // The catalogue sections are never written.
  EXPECT_EQ(Section("TESTFILENAMES") + Section("TESTFILEDESCRIPTIONS"), catalogue);
}

// The clamp to 1..9999 happens when the edit loses focus, and OK saves what is then shown. Text
// that gives -1 under ClampedNumber, such as "abc", "", or "12abc", brings back the previous 100.
TEST_F(OptionsDialogTest, TheNumberOfTestPicturesIsClampedAndLettersKeepTheOldOne) {
  struct Case {
    const char* typed;
    const char* shown;  // the edit after it lost the focus, and what OK saves
  };
  const Case cases[] = {{"20000", "9999"},     {"0", "1"},       {"-5", "1"},
                        {"abc", "100"},        {"", "100"},      {" 42 ", "42"},
                        {"007", "7"},          {"+12", "12"},    {"99999999999", "9999"},
                        {"-99999999999", "1"}, {"12abc", "100"}, {"9999", "9999"}};
  for (const Case& c : cases) {
    // OK saves the number, so the previous case's value is reset to 100 before each case.
    common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 100);  // the number before each case
    std::string output =
        Run(std::string("text 1047 ") + c.typed + "\nleave 1047\ndump 1047\nclick 1\n");
    EXPECT_EQ(output, "open 143\n" + Dump(1047, std::string(c.shown) + "\n") + "close 143\n")
        << c.typed;
    // The saved integer equals the shown text. For example, "9999" is saved as 9999.
    EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", -1), std::stoi(c.shown))
        << c.typed;
  }
}

// Neither closer is preceded by "leave". The 300 committed by "leave 1047" is replaced by 77,
// which is still in the edit when OK or Return closes the dialog, and the same holds for the path.
TEST_F(OptionsDialogTest, OkOrReturnStraightAfterTypingSavesWhatWasTypedLast) {
  const char* closers[] = {"click 1", "key Return press"};
  for (const char* closer : closers) {
    Run(std::string("text 1047 300\nleave 1047\ntext 1047 77\ntext 1041 /typed/path\n") + closer +
        "\n");
    // Return closes the dialog like OK, saving both the number and the path.
    EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", -1), 77) << closer;
    EXPECT_EQ(common::ReadTestFilePath(), "/typed/path") << closer;
    // Letters typed last keep the number as it was.
    Run(std::string("text 1047 seven\n") + closer + "\n");
    EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", -1), 77) << closer;
  }
}

// The registry and file snapshots are taken after the settings are stored. Both closers are
// checked against the same snapshots, so the first pass must change nothing for the second to
// pass.
TEST_F(OptionsDialogTest, CancelAndEscapeLeaveFileAndRegistryAsTheyWere) {
  common::SetSettingString("OPTIONS", "TESTFILEPATH", "/pictures");
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 50);
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("film.mpg"), "");
  const std::string registryBefore = RegistryDump();
  const std::string fileBefore = testsupport::ReadFile(config_);
  const char* closers[] = {"click 2", "key Escape press"};
  for (const char* closer : closers) {
    int result = 0;
    Run("text 1041 /elsewhere\nleave 1041\ntext 1047 9\nleave 1047\n"
        "click 4\nanswer file " +
            dir.Join("film.mpg") + "\nclick 3\nanswer folder " + dir.path() + "\n" +
            "select 1045 #0\nclick 8\nselect 1048 #0\nclick 10\nselect 1049 #0\nclick 11\n"
            "text 1044 720\nleave 1044\ntext 1046 576\nleave 1046\nclick 7\n" +
            closer + "\n",
        &result);
    // The script touches every kind of change: paths typed and chosen, the number, a deletion,
    // moves of surfaces, and a PLUS. After Cancel or Escape, DoModal reports IDCANCEL.
    EXPECT_EQ(result, ui::IDCANCEL) << closer;
    EXPECT_EQ(RegistryDump(), registryBefore) << closer;
    EXPECT_EQ(testsupport::ReadFile(config_), fileBefore) << closer;
  }
}

// Until the MPEG file is set, the field shows the test file delivered with the program.
TEST_F(OptionsDialogTest, BrowseButtonsSetThePathsAndCancelKeepsThem) {
  // Nothing is stored for MPEGFILE here, so the MPEG field starts with the delivered test file.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("film.mpg"), "");
  common::SetSettingString("OPTIONS", "TESTFILEPATH", "/old/pictures");
  // The folder answer ends with "/", and the field is expected to show dir.path() without it.
  std::string output =
      Run("click 3\nanswer folder cancel\ndump 1041\n"
          "click 3\nanswer folder " +
          dir.path() +
          "/\ndump 1041\n"
          "click 4\nanswer file cancel\ndump 1042\n"
          "click 4\nanswer file " +
          dir.Join("film.mpg") +
          "\ndump 1042\n"
          "click 1\n");
  // Each chooser opens at the value the field holds.
  const std::string folder = "folder: Select path of test pictures | suggested /old/pictures\n";
  const std::string file = "file: Open MPEG file | suggested " + common::DeliveredMpegFile() +
                           " | filters MPEG files, All files\n";
  // A cancelled chooser leaves its field unchanged, so the second prompt of each chooser suggests
  // the same value as the first.
  EXPECT_EQ(output, "open 143\n" + folder + Dump(1041, "/old/pictures\n") + folder +
                        Dump(1041, dir.path() + "\n") + file +
                        Dump(1042, common::DeliveredMpegFile() + "\n") + file +
                        Dump(1042, dir.Join("film.mpg") + "\n") + "close 143\n");
  // OK stores the chosen folder and file.
  EXPECT_EQ(common::ReadTestFilePath(), dir.path());
  EXPECT_EQ(common::ReadMpegFile(), dir.Join("film.mpg"));
}

// A backend that records what the dialog asks the choosers and answers Cancel; it clicks the
// two browse buttons and then closes the dialog.
class ChooserRecorder : public ui::Backend {
 public:
  // Copies of the chooser requests, in the order they were made.
  std::vector<ui::FileChooser> requests;
  void DialogOpened(ui::Dialog&) override {}
  void DialogClosed(ui::Dialog&) override {}
  // The commands are sent in a fixed order, MPEG browse before path browse, so requests[0] is the
  // file chooser and requests[1] the folder chooser. The closing IDCANCEL ends DoModal.
  void RunModalLoop(ui::Dialog& dialog) override {
    dialog.SendCommand(options::kButtonBrowseMpeg);
    dialog.SendCommand(options::kButtonBrowsePath);
    dialog.SendCommand(ui::IDCANCEL);
  }
  // Any message box is answered OK without being shown.
  int MessageBox(ui::Dialog*, std::string_view, std::string_view, unsigned) override {
    return ui::IDOK;
  }
  // Returning false acts as a cancelled chooser, and the output path is left untouched.
  bool ChooseFile(ui::Dialog*, const ui::FileChooser& request, std::string*) override {
    requests.push_back(request);
    return false;
  }
  bool Help(ui::Dialog*, std::string_view, uint32_t, uint32_t) override { return true; }
};

// The backend is installed directly instead of through Run, because Run always builds a headless
// one.
TEST_F(OptionsDialogTest, ChoosersGetTitlesFilterAndTheCurrentValues) {
  common::SetSettingString("OPTIONS", "TESTFILEPATH", "/old/pictures");
  common::SetSettingString("VIDPROBE", "MPEGFILE", "/old/film.mpg");
  ChooserRecorder recorder;
  ui::SetBackend(&recorder);
  options::OptionsDialog dialog;
  dialog.DoModal();
  // The backend is reset before the first ASSERT, so a failing assertion cannot leave a pointer to
  // the local recorder installed for later tests.
  ui::SetBackend(nullptr);
  ASSERT_EQ(recorder.requests.size(), 2u);
  const ui::FileChooser& film = recorder.requests[0];
  // The MPEG chooser opens a file, has two filters, and suggests the stored MPEGFILE.
  EXPECT_TRUE(film.open);
  EXPECT_FALSE(film.folder);
  EXPECT_EQ(film.title, "Open MPEG file");
  EXPECT_EQ(film.path, "/old/film.mpg");
  ASSERT_EQ(film.filters.size(), 2u);
  EXPECT_EQ(film.filters[0].name, "MPEG files");
  EXPECT_EQ(film.filters[0].pattern, "*.mpg");
  EXPECT_EQ(film.filters[1].name, "All files");
  EXPECT_EQ(film.filters[1].pattern, "*.*");
  const ui::FileChooser& folder = recorder.requests[1];
  // The folder chooser requires an existing folder, has no filters, and suggests the stored
  // picture path.
  EXPECT_TRUE(folder.folder);
  EXPECT_TRUE(folder.mustExist);
  EXPECT_TRUE(folder.filters.empty());
  EXPECT_EQ(folder.title, "Select path of test pictures");
  EXPECT_EQ(folder.path, "/old/pictures");
}

// kLong60 has 60 characters, one more than a move allows. After the refusal, and the box answered
// OK, the item stays in 1048 and stays selected. kFit59 has exactly 59, moves, and sorts first in
// 1049.
TEST_F(OptionsDialogTest, DescriptionsLongerThanAMoveHoldsAreRefusedNotLost) {
  int result = 0;
  std::string output = Run(std::string("select 1048 ") + optionstest::kLong60 +
                               "\nclick 10\nanswer box OK\nstate 1048\n"
                               "select 1048 " +
                               optionstest::kFit59 +
                               "\nclick 10\n"
                               "dump 1049\nclick 1\n",
                           &result);
  EXPECT_EQ(output,
            "open 143\n"
            "box: Vidprobe: This surface description is longer than 59 characters and cannot be "
            "moved. Shorten it in the section TESTFILEDESCRIPTIONS of the configuration file.\n"
            "state 1048 enabled selected " +
                std::string(optionstest::kLong60) + "\n" +
                Dump(1049, std::string(optionstest::kFit59) +
                               "\nOverlay, YUV 4:2:2 (YUY2)\nPrimary, palette 8 bit\n") +
                "close 143\n");
  // Each still saved under its own key.
  EXPECT_EQ(Section("TESTFILES"), "FIT59=FIT.RAW\nOVL_YUY2=YUY2.RAW\nPRI_PAL8=PAL8.RAW\n");
  // The refused surface is still saved in NOTESTFILES under its own key.
  EXPECT_EQ(Section("NOTESTFILES"), "LONG60=LONG.RAW\nOFF_5R6G5B=RGB565.RAW\nOVL_UYVY=UYVY.RAW\n");
}

TEST_F(OptionsDialogTest, HelpOpensTheOptionsTopicAndTooltipsCoverTheControls) {
  // "tips" prints the tooltips. Output is searched, not compared, so lines outside the checked
  // ones may vary.
  std::string output = Run("click 9\ntips\n");
  EXPECT_NE(output.find("help: VIDPRENG.HLP HELP_CONTEXT 5120\n"), std::string::npos) << output;
  for (const char* tip : {"tip 1041: Path of test pictures for benchmark tests\n",
                          "tip 11: Move active DirectDraw surface to available surfaces\n",
                          "tip 1048: Availabe DirectDraw test surfaces\n",
                          "tip 2: Back to main dialog, reset old options\n",
                          "tip 1: Back to main dialog, save new options\n"})
    EXPECT_NE(output.find(tip), std::string::npos) << tip;
}

// Right and bottom are stored as 0, so after OK a right edge past left shows the size was written.
TEST_F(OptionsDialogTest, StoredWindowPositionIsUsedAndSavedOnlyOnOk) {
  common::SaveWindowPosition("OPTIONS", common::WindowRect{40, 30, 0, 0});
  int result = 0;
  Run("click 2\n", &result);
  common::WindowRect rect;
  ASSERT_TRUE(common::ReadWindowPosition("OPTIONS", &rect));
  // Cancel does not save the position.
  EXPECT_EQ(rect.right, 0);  // untouched by Cancel
  Run("click 1\n", &result);
  ASSERT_TRUE(common::ReadWindowPosition("OPTIONS", &rect));
  // OK keeps the stored left and top and writes a real size.
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_GT(rect.right, 40);
}

// A tmpfs mounted read-only in a private mount namespace: even root cannot write there. Skipped
// where the sandbox forbids namespaces or mounts.
TEST_F(OptionsDialogTest, AnUnwritableConfigurationFileLosesNothingElse) {
  const std::string mountPoint = root_.path() + "/readonly";
  std::filesystem::create_directory(mountPoint);
  // unshare gives this process its own mount table. Making "/" recursively private keeps the tmpfs
  // from showing in the host's mounts. Any failure skips the test.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string file = mountPoint + "/VIDPROBE.INI";
  testsupport::WriteFile(file, optionstest::kConfig);
  // The file is written first, then the mount is made read-only, so the dialog finds a complete
  // file it cannot change.
  ASSERT_EQ(mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  common::SetConfigFilePath(file);

  // On OK the deletion cannot reach the file. No message appears, and the number still reaches the
  // registry.
  std::string output = Run("select 1045 #0\nclick 8\ntext 1047 33\nleave 1047\nclick 1\n");
  EXPECT_EQ(output, "open 143\nclose 143\n");  // no message
  EXPECT_EQ(testsupport::ReadFile(file), optionstest::kConfig);
  EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", -1), 33);
  // A detaching unmount removes the tmpfs even if something still uses it.
  umount2(mountPoint.c_str(), MNT_DETACH);
}

}  // namespace
