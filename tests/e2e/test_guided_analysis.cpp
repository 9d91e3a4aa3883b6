// The guided analysis, /advice, run unattended on a fresh machine root: the question, the MPEG
// dialog's analysis, its verdict in a message box, the program's end, and the recommendation
// left in the registry for the decoder; and the question declined.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/registry.h"
#include "support/modelled_profile.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

constexpr char kDecoderKey[] = "System\\CurrentControlSet\\Services\\Class\\Media\\DDrawSurface";

class GuidedAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VIDPROBE_LANG", "en", 1);
    // The board maker's adapter with modelled timing: the analysis gives the same figures each run.
    ASSERT_NO_FATAL_FAILURE(testsupport::UseModelledProfile(root_, "TAVO"));
  }
  void TearDown() override {
    unsetenv("VIDPROBE_ADAPTER");
    platform::registry::CloseDatabase();
  }

  static std::string Surface() {
    platform::registry::KeyPtr key;
    platform::registry::Value value;
    if (platform::registry::OpenKey(kDecoderKey, platform::registry::Access::Read, &key) != 0 ||
        platform::registry::QueryValue(key.get(), "Surface", &value) != 0)
      return "<none>";
    return std::string(value.data.begin(), value.data.end());
  }

  testsupport::TempMachineRoot root_;
};

TEST_F(GuidedAnalysis, OkRunsTheAnalysisAndTheProgramEndsWithTheRecommendation) {
  const testsupport::ProgramResult result =
      testsupport::RunProgram({VIDPROBE_COMMAND, "--headless", "--script", "-", "/advice"},
                              "answer box OK\nanswer box OK\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The question comes as the main dialog opens; the verdict ends the MPEG dialog and the program.
  EXPECT_EQ(result.out,
            "box: vidprobe: Your computer configuration will be tested.\\nThis may take some "
            "minutes.\n"
            "open 102\n"
            "open 142\n"
            "box: vidprobe: Your graphics adapter cooperates with the TAVO MPEG decoder. "
            "\\nRecommended Mode is Overlay, 16 bit, YUY2: \\nup to 768x576 pixel with good frame "
            "rate.\\n\\nIf you change the color depth please rerun Vidprobe.\n"
            "close 142\n"
            "help: VIDPRENG.HLP HELP_QUIT 0\n"
            "close 102\n");
  EXPECT_EQ(Surface(), "OVL_YUY2");
}

TEST_F(GuidedAnalysis, CancelLeavesTheMainDialogOpen) {
  const testsupport::ProgramResult result = testsupport::RunProgram(
      {VIDPROBE_COMMAND, "--headless", "--script", "-", "/advice"}, "answer box Cancel\nclick 2\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "box: vidprobe: Your computer configuration will be tested.\\nThis may take some "
            "minutes.\n"
            "open 102\n"
            "help: VIDPRENG.HLP HELP_QUIT 0\n"
            "close 102\n");
  EXPECT_EQ(Surface(), "<none>");
}

}  // namespace
