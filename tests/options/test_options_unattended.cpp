// The Options dialog opened from the main dialog of the program itself, run unattended
// (vidprobe --headless --script) on a temporary machine root whose settings name the
// configuration file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "options_fixture.h"
#include "support/run_program.h"

namespace {

using optionstest::RegistryDump;
using optionstest::Section;

// Points INIFILE, stored under the empty section name, at config_, so the program started by Run
// uses that configuration file on the base fixture's machine root.
class OptionsUnattended : public optionstest::OptionsMachine {
 protected:
  void SetUp() override {
    OptionsMachine::SetUp();
    common::SetSettingString("", "INIFILE", config_);
    platform::registry::CloseDatabase();
  }
  // Feeds the script to the program on standard input ("-"). A non-zero exit marks the test failed
  // without stopping it and prints the program's error output.
  testsupport::ProgramResult Run(const std::string& script) {
    testsupport::ProgramResult result =
        testsupport::RunProgram({VIDPROBE_COMMAND, "--headless", "--script", "-"}, script);
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  }
};

// The commands run in order. The first opening of Options types 20000 into 1047 and leaves it,
// moves 800 x 600 with click 5 and a test file with click 10, then presses Return straight after
// typing the path. The second opening dumps three controls before both dialogs close.
TEST_F(OptionsUnattended, OkSavesWhatTheNextOpeningShows) {
  testsupport::ProgramResult result =
      Run("click 1005\n"
          "text 1047 20000\nleave 1047\n"
          "select 1043 800 x 600\nclick 5\n"
          "select 1048 Off-screen, RGB 5-6-5\nclick 10\n"
          // Return right after typing: the path typed last is saved.
          "text 1041 /pictures\nkey Return press\n"
          "click 1005\ndump 1045\ndump 1047\ndump 1041\nclick 2\n"
          "click 2\n");
  // Each dump lists the control's lines between --- markers. The 20000 typed earlier comes back as
  // 9999, the same value NMBTESTDRAWS holds below.
  EXPECT_EQ(result.out,
            "open 102\nopen 143\nclose 143\nopen 143\n"
            "--- dump 1045\n640 x 480\n640 x 480\n800 x 600\n1024 x 768\n---\n"
            "--- dump 1047\n9999\n---\n"
            "--- dump 1041\n/pictures\n---\n"
            "close 143\nhelp: VIDPRENG.HLP HELP_QUIT 0\nclose 102\n");
  EXPECT_EQ(Section("TESTMODES"),
            "NUMBERS=4\nMODE_1=640 x 480\nMODE_2=640 x 480\nMODE_3=800 x 600\n"
            "MODE_4=1024 x 768\n");
  EXPECT_EQ(Section("NOTESTMODES"), "NUMBERS=1\nMODE_1=16 x 16\n");
  EXPECT_EQ(Section("TESTFILES"), "OFF_5R6G5B=RGB565.RAW\nOVL_YUY2=YUY2.RAW\nPRI_PAL8=PAL8.RAW\n");
  EXPECT_EQ(common::GetSettingInt("BENCHMARK", "NMBTESTDRAWS", -1), 9999);
  EXPECT_EQ(common::ReadTestFilePath(), "/pictures");
}

// A run that cancels the dialog after changes leaves the configuration file and the registry as
// a run that never opened it does.
TEST_F(OptionsUnattended, CancelLeavesFileAndRegistryAsARunWithoutTheDialog) {
  // A run with an empty script is the reference: each cancelled run must leave the configuration
  // file and the registry exactly as this run does.
  Run("");
  const std::string file = testsupport::ReadFile(config_);
  const std::string registry = RegistryDump();
  platform::registry::CloseDatabase();
  for (const char* closer : {"click 2", "key Escape press"}) {
    testsupport::ProgramResult result =
        Run("click 1005\ntext 1047 5\nleave 1047\nselect 1045 #0\nclick 8\n"
            "select 1049 #0\nclick 11\ntext 1042 /film.mpg\n" +
            std::string(closer) + "\n");
    EXPECT_EQ(result.out,
              "open 102\nopen 143\nclose 143\nhelp: VIDPRENG.HLP HELP_QUIT 0\nclose 102\n");
    EXPECT_EQ(testsupport::ReadFile(config_), file) << closer;
    EXPECT_EQ(RegistryDump(), registry) << closer;
    platform::registry::CloseDatabase();
  }
}

// Copies of the program starting (each asks at start-up whether the configuration file can be
// written) while another saves the Options dialog: the save is never undone by their probes.
TEST_F(OptionsUnattended, StartsDuringASaveLoseNothingOfIt) {
  const std::string original = testsupport::ReadFile(config_);
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testsupport::WriteFile(config_, original);
    std::vector<pid_t> runs;
    // Copy 0 is the saving run, and copies 1 and 2 only start the program with --info. All three
    // are forked before any is waited for, so they overlap, and this repeats for kRounds rounds.
    for (int copy = 0; copy < 3; ++copy) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        testsupport::ProgramResult result =
            copy == 0 ? testsupport::RunProgram({VIDPROBE_COMMAND, "--headless", "--script", "-"},
                                                "click 1005\nselect 1043 800 x 600\nclick 5\n"
                                                "select 1048 Off-screen, RGB 5-6-5\nclick 10\n"
                                                "click 1\nclick 2\n")
                      : testsupport::RunProgram({VIDPROBE_COMMAND, "--info"});
        // _exit ends the child without running atexit handlers, and its status tells the parent
        // only whether the program exited with 0.
        _exit(result.status == 0 ? 0 : 1);
      }
      runs.push_back(pid);
    }
    for (pid_t pid : runs) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Whatever the order in which the copies ran, each round must end with the same sections as
    // the single-run test above.
    EXPECT_EQ(Section("TESTMODES"),
              "NUMBERS=4\nMODE_1=640 x 480\nMODE_2=640 x 480\nMODE_3=800 x 600\n"
              "MODE_4=1024 x 768\n");
    EXPECT_EQ(Section("NOTESTMODES"), "NUMBERS=1\nMODE_1=16 x 16\n");
    EXPECT_EQ(Section("TESTFILES"),
              "OFF_5R6G5B=RGB565.RAW\nOVL_YUY2=YUY2.RAW\nPRI_PAL8=PAL8.RAW\n");
  }
}

TEST_F(OptionsUnattended, GermanDialog) {
  // setenv in this process is inherited by the program that Run starts. It is set back to en
  // afterwards so later tests in the process run in English.
  setenv("VIDPROBE_LANG", "de", 1);
  testsupport::ProgramResult result = Run("click 1005\ntips\nclick 4\nanswer file cancel\n");
  setenv("VIDPROBE_LANG", "en", 1);
  // The chooser line is checked in two pieces because the suggested name between them is not fixed
  // here. Each piece may appear anywhere in the output.
  for (const char* line :
       {"tip 1: Zurück zum Hauptdialog, neue Einstellungen speichern\n",
        "tip 1047: Anzahl der Testbilder je Auflösung und Oberfläche\n",
        "file: MPEG-Datei öffnen | suggested ", " | filters MPEG-Dateien, Alle Dateien\n"})
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
}

}  // namespace
