// The program as a user without a display runs it: vidprobe --headless --script, on a temporary
// machine root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/encoding.h"
#include "platform/local_time.h"
#include "platform/registry.h"
#include "support/read_only_mount.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace reg = platform::registry;
using testsupport::ProgramResult;

class Unattended : public ::testing::Test {
 protected:
  ProgramResult Run(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {VIDPROBE_COMMAND, "--headless", "--script", "-"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return testsupport::RunProgram(argv, script);
  }
  testsupport::TempMachineRoot root_;
};

TEST_F(Unattended, MainDialogAndAbout) {
  ProgramResult result =
      Run("# the About box from the window's menu\n"
          "state 1001\n"
          "state 2\n"
          "syscommand 16\n"
          "dump 1\n"
          "click 1\n"
          "click 9\n"
          "click 2\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "open 102\n"
            "state 1001 enabled icon BENCH\n"
            "state 2 enabled icon OK\n"
            "open 100\n"
            "--- dump 1\n"
            "OK\n"
            "---\n"
            "close 100\n"
            "help: VIDPRENG.HLP HELP_CONTEXT 5376\n"
            "help: VIDPRENG.HLP HELP_QUIT 0\n"
            "close 102\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(Unattended, TooltipsInBothLanguages) {
  setenv("VIDPROBE_LANG", "de", 1);
  ProgramResult german = Run("tips\n");
  setenv("VIDPROBE_LANG", "en", 1);
  ProgramResult english = Run("tips\n");
  EXPECT_NE(english.out.find("tip 1003: Test DirectDraw installation\n"), std::string::npos)
      << english.out;
  EXPECT_NE(german.out.find("tip 2: Vidprobe beenden\n"), std::string::npos) << german.out;
  EXPECT_NE(german.out.find("help: VIDPRDEU.HLP HELP_QUIT 0\n"), std::string::npos);
}

TEST_F(Unattended, ScriptErrorsNameTheirLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"tips\nfrobnicate\n", "script line 2: unknown action 'frobnicate'"},
      {"\n\nclick 4711\n", "script line 3: "},
      {"text 1003 abc\n", "script line 1: "},  // a button is no edit box
      {"answer box OK\n", "answer"},           // an answer nobody asked for
  };
  for (const Case& c : cases) {
    ProgramResult result = Run(c.script);
    EXPECT_EQ(result.status, 2) << c.script;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << c.script << result.err;
  }
}

TEST_F(Unattended, StartUpPublishesTheConfigurationAndEndsTheTestMode) {
  ProgramResult result = Run("", {"/debug"});
  EXPECT_EQ(result.status, 0) << result.err;
  reg::KeyPtr key;
  ASSERT_EQ(reg::OpenKey("System\\CurrentControlSet\\Services\\Class\\Media\\DDrawSurface",
                         reg::Access::Read, &key),
            reg::kErrorSuccess);
  reg::Value testmode;
  ASSERT_EQ(reg::QueryValue(key.get(), "Testmode", &testmode), reg::kErrorSuccess);
  EXPECT_EQ(testmode.data, (std::vector<uint8_t>{0, 0, 0, 0}));
  reg::Value config;
  ASSERT_EQ(reg::QueryValue(key.get(), "VidprobeINIFile", &config), reg::kErrorSuccess);
  std::string path(config.data.begin(), config.data.end());
  EXPECT_TRUE(path.ends_with("/VIDPROBE.INI")) << path;
  reg::CloseDatabase();
}

// A machine set up before and then made read-only, as on a read-only medium: the program starts
// and reports on it.
TEST_F(Unattended, InfoOnAReadOnlyMachine) {
  const std::vector<std::string> info = {VIDPROBE_COMMAND, "--info"};
  ProgramResult first = testsupport::RunProgram(info);
  ASSERT_EQ(first.status, 0) << first.err;
  testsupport::ReadOnlyMount readOnly(root_.path());
  if (!readOnly.mounted()) GTEST_SKIP() << "cannot mount a directory read-only here";
  ProgramResult again = testsupport::RunProgram(info);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
}

// Two and four copies started at once on a fresh machine root: each finds it set up whole (the
// delivered files, the registry), none fails.
TEST_F(Unattended, CopiesStartedAtOnceOnAFreshMachineAllStart) {
  for (int copies : {2, 4}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    testsupport::TempDir fresh;
    const std::string root = fresh.Join("machine");
    setenv("VIDPROBE_ROOT", root.c_str(), 1);
    std::vector<pid_t> starts;
    for (int c = 0; c < copies; ++c) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ProgramResult result = Run("click 1003\ndump 1012\nclick 2\nclick 2\n");
        bool ok = result.status == 0 && result.err.empty() &&
                  result.out.find("TAVO DirectDraw found.") != std::string::npos;
        _exit(ok ? 0 : 1);
      }
      starts.push_back(pid);
    }
    for (pid_t pid : starts) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string delivered = std::string(VIDPROBE_PROGRAM_DIR) + "/machine/WINDOWS/SYSTEM";
    EXPECT_TRUE(testsupport::ReadFile(root + "/WINDOWS/SYSTEM/DDRAW.DLL") ==
                testsupport::ReadFile(delivered + "/DDRAW.DLL"));
  }
  setenv("VIDPROBE_ROOT", root_.path().c_str(), 1);
}

TEST_F(Unattended, UsageErrors) {
  ProgramResult missing = testsupport::RunProgram({VIDPROBE_COMMAND, "--headless"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--script"), std::string::npos);
  ProgramResult unreadable = testsupport::RunProgram(
      {VIDPROBE_COMMAND, "--headless", "--script", root_.path() + "/none.txt"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_NE(unreadable.err.find("cannot read the script"), std::string::npos);
  ProgramResult help = testsupport::RunProgram({VIDPROBE_COMMAND, "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* named : {"--headless", "--script", "--info", "--version", "--help", "/advice",
                            "VIDPROBE_ROOT", "VIDPROBE_LANG", "VIDPROBE_ADAPTER"})
    EXPECT_NE(help.out.find(named), std::string::npos) << named;
  ProgramResult version = testsupport::RunProgram({VIDPROBE_COMMAND, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vidprobe 2.0.0.0\n");
  ProgramResult unknown = testsupport::RunProgram({VIDPROBE_COMMAND, "--frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown option --frobnicate"), std::string::npos);
}

// A switch written with two dashes is the program's switch: --advice asks the guided analysis's
// question as /advice does; a word that names no single switch stays an unknown option.
TEST_F(Unattended, SwitchesWithTwoDashesAreTheProgramsSwitches) {
  for (const char* advice : {"/advice", "-advice", "--advice", "--ADV"}) {
    SCOPED_TRACE(advice);
    ProgramResult result = Run("answer box Cancel\nclick 2\n", {advice});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(
        result.out.starts_with("box: vidprobe: Your computer configuration will be tested."))
        << result.out;
  }
  ProgramResult debug = Run("click 2\n", {"--d"});  // the beginning of DEBUG alone
  EXPECT_EQ(debug.status, 0) << debug.err;
  ProgramResult none = testsupport::RunProgram(
      {VIDPROBE_COMMAND, "--headless", "--script", "-", "--x"}, "click 2\n");
  EXPECT_EQ(none.status, 2);
}

// A display profile that cannot start: the program starts without a box of its own, the
// DirectDraw dialog reports "DirectDraw not found.", and the reason is on standard error and, with
// the DEBUG switch, in the report.
TEST_F(Unattended, ABrokenAdapterProfileIsNamedAtEngineStart) {
  testsupport::WriteFile(root_.system() + "/BROKEN.INI",
                         "[Adapter]\r\nDescription=x\r\n[Display]\r\nWidth=abc\r\n");
  setenv("VIDPROBE_ADAPTER", "BROKEN", 1);
  const std::string reason = "Display adapter profile BROKEN.INI: [Display] Width";
  for (bool debug : {false, true}) {
    std::vector<std::string> switches;
    if (debug) switches.push_back("/debug");
    ProgramResult result = Run("click 1003\ndump 1012\nclick 2\nclick 2\n", switches);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("box:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("DirectDraw not found."), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("vidprobe: " + reason), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find(reason) != std::string::npos, debug) << result.out;
  }
  unsetenv("VIDPROBE_ADAPTER");
}

// The DirectDraw dialog from button 1003: the detection and the installation check of the
// delivered rules on the provisioned machine, then as the user breaks it.
TEST_F(Unattended, TheDirectDrawDialogReportsTheInstallation) {
  const std::string script = "click 1003\ndump 1012\nclick 2\nclick 2\n";
  auto report = [&](const ProgramResult& result) {
    EXPECT_EQ(result.status, 0) << result.err;
    const size_t from = result.out.find("--- dump 1012\n");
    const size_t to = result.out.find("---\nclose 140\n");
    if (from == std::string::npos || to == std::string::npos) return result.out;
    return result.out.substr(from + 14, to - from - 14);
  };
  const std::string header =
      "----------- TAVO DirectDraw  and MPEG Testing Utility -----------\n"
      "Screen resolution: 1024 x 768, color depth: 16 bits.\n"
      "==============================================================\n\n";
  // Every rule holds: the header and the detection message only.
  EXPECT_EQ(report(Run(script)), header + "TAVO DirectDraw found.\n\n");

  // The generic adapter: DirectDraw without the board maker's driver, whose rules are skipped.
  testsupport::WriteFile(root_.windows() + "/SYSTEM.INI",
                         "[display]\r\nprofile=GENERIC.INI\r\n[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n");
  const std::string generic = report(Run(script));
  EXPECT_NE(generic.find("color depth: 32 bits."), std::string::npos) << generic;
  EXPECT_NE(generic.find("\nDirectDraw found.\n\n"), std::string::npos) << generic;
  EXPECT_EQ(generic.find("INI-entry"), std::string::npos) << generic;

  // A profile named with a directory breaks the display entry; DDRAW.DLL removed from the system
  // directory: DirectDraw is not found and the file rule says why.
  testsupport::WriteFile(root_.windows() + "/SYSTEM.INI",
                         "[display]\r\nprofile=../TAVO.INI\r\n[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n");
  std::filesystem::remove(root_.system() + "/DDRAW.DLL");
  const std::string broken = report(Run(script));
  EXPECT_NE(broken.find("DirectDraw not found.\n\n"), std::string::npos) << broken;
  EXPECT_NE(broken.find("Forbidden value in INI-entry:"), std::string::npos) << broken;
  EXPECT_NE(broken.find("DDRAW.DLL: File does not exist.\n"), std::string::npos) << broken;
  EXPECT_EQ(broken.find("TM_VXD"), std::string::npos) << broken;  // no board rules at state 0
}

TEST_F(Unattended, TheDirectDrawReportIsSavedAndPrintedFromItsDialog) {
  testsupport::TempDir out;
  const std::string saved = out.Join("report.txt");
  ProgramResult result = Run("click 1003\nclick 1036\nanswer file " + saved +
                             "\nclick 1035\nanswer print recorder\ndump 1012\nclick 2\nclick 2\n");
  ASSERT_EQ(result.status, 0) << result.err;
  // The file holds the log without its closing line break (the detection message's second one),
  // with CR LF line ends.
  const std::string text = testsupport::ReadFile(saved);
  EXPECT_EQ(text.substr(0, 10), "----------");
  EXPECT_NE(text.find("\r\nTAVO DirectDraw found."), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 24), "TAVO DirectDraw found.\r\n");
  // One printed row a line of the log, from the top margin down.
  EXPECT_NE(result.out.find("printer: document Vidprobe\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" TAVO DirectDraw found.\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("printer: document printed, 1 pages\n"), std::string::npos)
      << result.out;
}

// In German the report has umlauts: the saved file holds them in UTF-8, with the log's CR LF line
// ends, and read back it is the log the dialog shows. The chooser offers the dialog's caption and
// today's date in the documents folder, with the text and all-files filters.
TEST_F(Unattended, AGermanReportIsSavedInUtf8) {
  testsupport::TempDir home, out;
  std::filesystem::create_directories(home.Join("Documents"));
  testsupport::ScopedEnv homeVar("HOME", home.path().c_str());
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  testsupport::ScopedEnv language("VIDPROBE_LANG", "de");
  const std::string saved = out.Join("bericht.txt"), shown = out.Join("shown.txt");
  ProgramResult result = Run("click 1003\nclick 1036\nanswer file " + saved + "\ndump 1012 " +
                             shown + "\nclick 2\nclick 2\n");
  ASSERT_EQ(result.status, 0) << result.err;
  const platform::LocalDate today = platform::Today();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year, today.month, today.day);
  EXPECT_NE(result.out.find("file: Ergebnisse speichern | suggested " + home.Join("Documents") +
                            "/Vidprobe - DirectDraw " + date +
                            ".txt | filters Textdateien (*.txt), Alle Dateien (*.*)\n"),
            std::string::npos)
      << result.out;

  const std::string text = testsupport::ReadFile(saved);
  EXPECT_NE(text.find("Bildschirmaufl\xC3\xB6sung: 1024 x 768, Farbtiefe: 16 Bit.\r\n"),
            std::string::npos)
      << text;
  // Valid UTF-8 of the program's characters: converting there and back changes nothing.
  EXPECT_EQ(platform::AnsiToUtf8(platform::Utf8ToAnsi(text)), text);
  size_t lineFeeds = 0, lineEnds = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    lineFeeds += text[i] == '\n';
    lineEnds += text.compare(i, 2, "\r\n") == 0;
  }
  EXPECT_EQ(lineFeeds, lineEnds);
  EXPECT_GT(lineEnds, 3u);
  // The dialog's log, byte for byte, is the saved text in single bytes and its closing CR LF.
  EXPECT_EQ(platform::Utf8ToAnsi(text) + "\r\n", testsupport::ReadFile(shown));
}

TEST_F(Unattended, GuidedAnalysisOpensTheDirectDrawDialogWithoutDirectDraw) {
  Run("");  // provisions the machine
  std::filesystem::remove(root_.system() + "/DDRAW.DLL");
  ProgramResult result = Run("dump 1012\nclick 2\nclick 2\n", {"/advice"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, 18), "open 102\nopen 140\n") << result.out;
  EXPECT_NE(result.out.find("DirectDraw not found."), std::string::npos) << result.out;
}

// A module file cut short, as an interrupted copy leaves it, is refused by the loader as a file
// that is no module at all is: the program goes on without it and ends normally, at start and in
// the installation check, which names a DirectDraw that cannot be loaded.
TEST_F(Unattended, ACutModuleIsRefusedLikeAnyFileThatIsNoModule) {
  Run("");  // provisions the machine
  const std::string check = "click 1003\ndump 1012\nclick 2\nclick 2\n";
  const struct {
    const char* file;
    uintmax_t size;
    const char* report;  // what the installation check says
  } cases[] = {
      // Cut at page boundaries inside the files' loadable segments.
      {"DDRAW.DLL", 4096, "\nDirectDraw not found.\n"},
      {"DDRAW.DLL", 8192, "\nDirectDraw not found.\n"},
      {"DDRAW.DLL", 12288, "\nDirectDraw not found.\n"},
      {"TM_VXD.VXD", 4096, "\nTAVO DirectDraw found.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " cut at " << c.size);
    const std::string path = root_.system() + "/" + c.file;
    const std::string intact = testsupport::ReadFile(path);
    ASSERT_GT(intact.size(), c.size);
    testsupport::WriteFile(path, "MZ this is no module\r\n");
    const ProgramResult notAModule[] = {Run("click 2\n"), Run(check)};
    testsupport::WriteFile(path, std::string_view(intact).substr(0, c.size));
    const ProgramResult cut[] = {Run("click 2\n"), Run(check)};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(cut[i].status, 0) << cut[i].err;
      EXPECT_EQ(cut[i].out, notAModule[i].out);
    }
    EXPECT_NE(cut[1].out.find(c.report), std::string::npos) << cut[1].out;
    testsupport::WriteFile(path, intact);
  }
}

}  // namespace
