// The program as a user without a display runs it: vidprobe --headless --script, on a temporary
// machine root.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/run_program.h"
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
            "state 1001 disabled icon BENCH\n"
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
      {"click 1003\n", "script line 1: "},  // disabled until its dialog exists
      {"answer box OK\n", "answer"},        // an answer nobody asked for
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
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
}

TEST_F(Unattended, ABrokenAdapterProfileIsNamedAtEngineStart) {
  testsupport::WriteFile(root_.system() + "/BROKEN.INI",
                         "[Adapter]\r\nDescription=x\r\n[Display]\r\nWidth=abc\r\n");
  setenv("VIDPROBE_ADAPTER", "BROKEN", 1);
  ProgramResult result = Run("answer box OK\n");
  unsetenv("VIDPROBE_ADAPTER");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("box: Vidprobe: Display adapter profile BROKEN.INI: [Display] Width"),
            std::string::npos)
      << result.out;
}

}  // namespace
