// One benchmark run over a surface type, on the emulated adapter with modelled timing: the lines
// of the result log (memory test, stretch limits, variants, filter modes, trace lines), the modes
// that are passed over, the successes counted, the user's break; and the rating text of one
// measurement.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bench/benchmark_run.h"
#include "common/config_file.h"
#include "common/settings.h"
#include "common/switch_flags.h"
#include "engine/display_escapes.h"
#include "engine/surface_catalogue.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "platform/abi/filter_escape.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "report/result_codes.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/log_box.h"
#include "support/temp_dir.h"

namespace {

using namespace ddraw;
using testsupport::Ref;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// The screen of the profile in use, and an Escape key a test can hold down.
class BenchBackend final : public ui::Backend {
 public:
  ui::ScreenInfo screen{1024, 768, 16};
  bool escapeDown = false;
  ui::ScreenInfo Screen() override { return screen; }
  bool IsKeyDown(int key) override { return key == ui::VK_ESCAPE && escapeDown; }
  void DialogOpened(ui::Dialog&) override {}
  void DialogClosed(ui::Dialog&) override {}
  void RunModalLoop(ui::Dialog&) override {}
  int MessageBox(ui::Dialog*, std::string_view, std::string_view, unsigned) override { return 1; }
  // The folder question is cancelled.
  bool ChooseFile(ui::Dialog*, const ui::FileChooser&, std::string*) override { return false; }
  bool Help(ui::Dialog*, std::string_view, uint32_t, uint32_t) override { return false; }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The catalogue and the test modes of a run; the pictures are the delivered ones.
const std::string kCatalogue =
    "[TESTFILENAMES]\r\nOVL_YUY2=YUY2.DAT\r\nOFF_YUY2=YUY2.DAT\r\nOFF_8X8R8G8B=RGB32.DAT\r\n"
    "OFF_1X5R5G5B=NOSUCH.DAT\r\nPRI_5R6G5B=RGB565.DAT\r\nPRI_8X8R8G8B=RGB32.DAT\r\n"
    "OFF_8R8G8B=\r\n"
    "[TESTFILES]\r\nOVL_YUY2=YUY2.DAT\r\nOFF_YUY2=YUY2.DAT\r\nPRI_5R6G5B=RGB565.DAT\r\n"
    "PRI_8X8R8G8B=RGB32.DAT\r\nOFF_1X5R5G5B=NOSUCH.DAT\r\n"
    "[NOTESTFILES]\r\nOFF_8X8R8G8B=RGB32.DAT\r\n";

class BenchmarkRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    common::SetConfigFilePath(dir_.Join("VIDPROBE.INI"));
    common::SetSettingString("OPTIONS", "TESTFILEPATH",
                             std::string(VIDPROBE_PROGRAM_DIR) + "/PICTURES");
    common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 2);
    fs::copy_file(VIDPROBE_VXD_MODULE, machine_.system() + "/TM_VXD.VXD",
                  fs::copy_options::overwrite_existing);
    ui::SetBackend(&backend_);
  }
  void TearDown() override {
    Stop();
    ui::SetBackend(nullptr);
  }

  // Starts the engine on a shipped profile with modelled timing, with the test modes given.
  void Start(const std::string& profile, const std::string& testModes,
             const common::SwitchFlags& switches = {}) {
    WriteFile(dir_.Join("VIDPROBE.INI"), kCatalogue + "[TESTMODES]\r\n" + testModes);
    machine_.WriteVariant("MODELLED.INI", profile, "Mode=real", "Mode=modelled");
    machine_.Select("MODELLED.INI");
    if (profile == "GENERIC.INI") backend_.screen = {800, 600, 32};
    ASSERT_EQ(engine::InitTestEngine(0, switches), 0);
    state_ = engine::OpenDirectDraw(directDraw_.out());
    ASSERT_NE(state_, engine::kDirectDrawNotFound);
    ASSERT_EQ(engine::BuildSurfaceList(directDraw_.get(), surfaces_, "TESTFILENAMES", nullptr), 0);
  }
  void Stop() {
    surfaces_.Reset();
    directDraw_.reset();
    engine::ExitTestEngine();
  }

  struct Run {
    report::ResultCode code = -1;
    std::string log;
    int successes = 0;
  };
  // The benchmark of a listed type (by name).
  Run Bench(const std::string& type, bool memoryTest = false, bool selectedOnly = false,
            int successesBefore = 0) {
    int index = -1;
    for (int i = 0; i < surfaces_.Count(); ++i)
      if (engine::SurfaceTypeName(surfaces_.At(i)) == type) index = i;
    EXPECT_GE(index, 0) << type << " is not listed";
    testsupport::LogBox log;
    Run run;
    run.successes = successesBefore;
    bench::BenchmarkTarget target{directDraw_.get(), state_, &surfaces_, &log.box()};
    run.code = bench::BenchmarkSurface(target, index, memoryTest, selectedOnly, &run.successes);
    run.log = log.text();
    return run;
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  testsupport::TempDir dir_;
  BenchBackend backend_;
  Ref<IDirectDraw> directDraw_;
  int state_ = 0;
  engine::SurfaceList surfaces_;
};

// The rating of one measurement: at least 1 ms, ">60" below 16.7 ms, the processor's share at 25
// and 30 frames a second (">100" beyond), the filter in the line; a failure is its message.
TEST(ReportDrawResult, RatesTheFrameTime) {
  struct Case {
    report::ResultCode code;
    double ms;
    int filter;
    std::string text;
  };
  const Case cases[] = {
      {0, 12.5, bench::kNoFilter,
       "12.50 msec, >60 frames/sec.\r\n"
       "    CPU usage for 25 frames/sec.: 31%, for 30 frames/sec.: 37%\r\n"},
      {0, 40.0, bench::kFilterX,
       "40.00 msec, 25 frames/sec., (X filter)\r\n"
       "    CPU usage for 25 frames/sec.: 100%, for 30 frames/sec.: >100%\r\n"},
      {0, 0.4, bench::kFilterY,
       "1.00 msec, >60 frames/sec., (Y filter)\r\n"
       "    CPU usage for 25 frames/sec.: 2%, for 30 frames/sec.: 3%\r\n"},
      {0, 16.7, bench::kFilterXY,
       "16.70 msec, 59 frames/sec., (X and Y filter)\r\n"
       "    CPU usage for 25 frames/sec.: 41%, for 30 frames/sec.: 50%\r\n"},
      {0, 16.69, bench::kNoFilter,
       "16.69 msec, >60 frames/sec.\r\n"
       "    CPU usage for 25 frames/sec.: 41%, for 30 frames/sec.: 50%\r\n"},
      {0, 1234.5, bench::kNoFilter,
       "1234.50 msec, 0 frames/sec.\r\n"
       "    CPU usage for 25 frames/sec.: >100%, for 30 frames/sec.: >100%\r\n"},
      {report::ERR_USERBREAK, 5.0, bench::kNoFilter, "User break.\r\n"},
  };
  ui::SetBackend(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    testsupport::LogBox log;
    bench::ReportDrawResult(&log.box(), c.code, c.ms, c.filter);
    EXPECT_EQ(log.text(), c.text);
  }
}

// An off-screen type on the board maker's driver: the memory test, then each mode the screen can
// show, plain and overlapped, with no filter and each filter the driver offers; a mode too large
// for the screen and a number the file does not hold are passed over without a word and counted
// as successes, as the type's result stands at 0. The driver's own filter mode is back after.
TEST_F(BenchmarkRunTest, AnOffscreenTypeIsMeasuredAtEveryModeWithEveryFilter) {
  Start("TAVO.INI", "NUMBERS=4\r\nMODE_1=352 x 288\r\nMODE_2=2000 x 2000\r\nMODE_4=640 x 480\r\n");
  ASSERT_EQ(state_, engine::kBoardDriverFound);
  ASSERT_TRUE(engine::SetFilterMode(filter_escape::kFilterY));
  const Run run = Bench("OFF_YUY2", true, false, 3);
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(run.successes, 3 + 4);
  const std::vector<std::string> inOrder = {"\r\n-----",
                                            "Video memory is not fragmented.\r\n\r\n",
                                            "Testmode 352 x 288 : ",  // no filter
                                            " msec, >60 frames/sec.\r\n",
                                            "Testmode 352 x 288 : ",
                                            "(X filter)",
                                            "Testmode 352 x 288 : ",
                                            "(Y filter)",
                                            "Testmode 352 x 288 : ",
                                            "(X and Y filter)",
                                            "Testmode 352 x 288 (Overlapped): ",
                                            "Testmode 640 x 480 : ",
                                            "Testmode 640 x 480 (Overlapped): ",
                                            "(X and Y filter)",
                                            "\r\n=====",
                                            "=\r\n\r\n"};
  size_t at = 0;
  for (const std::string& part : inOrder) {
    const size_t found = run.log.find(part, at);
    ASSERT_NE(found, std::string::npos) << "\"" << part << "\" after " << at << " in\n" << run.log;
    at = found + part.size();
  }
  EXPECT_EQ(Count(run.log, "Testmode "), 2u * 2u * 4u);
  EXPECT_EQ(Count(run.log, "CPU usage"), 2u * 2u * 4u);
  EXPECT_EQ(run.log.find("2000"), std::string::npos);
  EXPECT_EQ(run.log.find("Test draw"), std::string::npos) << "trace lines only with DEBUG";
  uint32_t mode = 0;
  ASSERT_TRUE(engine::GetFilterMode(&mode));
  EXPECT_EQ(mode, filter_escape::kFilterY);
}

// An overlay is measured only where its stretch limits allow (TAVO: 1 to 2.5 times the picture);
// a primary only plain, without filters; without a mode in the file nothing is measured, and
// "NUMBERS" alone still counts its modes.
TEST_F(BenchmarkRunTest, StretchLimitsAndKindsDecideWhatIsMeasured) {
  Start("TAVO.INI", "NUMBERS=5\r\nMODE_1=320 x 240\r\nMODE_2=640 x 480\r\nMODE_3=1024 x 768\r\n");
  const Run overlay = Bench("OVL_YUY2");
  EXPECT_EQ(overlay.code, 0) << overlay.log;
  EXPECT_NE(
      overlay.log.find("Testmode 320 x 240 : Picture size below minimum overlay stretch.\r\n"),
      std::string::npos)
      << overlay.log;
  EXPECT_NE(
      overlay.log.find("Testmode 1024 x 768 : Picture size exceeds maximum overlay stretch.\r\n"),
      std::string::npos)
      << overlay.log;
  EXPECT_EQ(Count(overlay.log, "Testmode 640 x 480 "), 2u * 4u);
  EXPECT_EQ(Count(overlay.log, "CPU usage"), 2u * 4u);
  EXPECT_EQ(overlay.successes, 5);

  const Run primary = Bench("PRI_5R6G5B");
  EXPECT_EQ(primary.code, 0) << primary.log;
  EXPECT_EQ(Count(primary.log, "CPU usage"), 3u);
  EXPECT_EQ(primary.log.find("Overlapped"), std::string::npos);
  EXPECT_EQ(primary.log.find("filter"), std::string::npos);
  Stop();

  Start("TAVO.INI", "NUMBERS=3\r\n");
  const Run none = Bench("OFF_YUY2");
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.log.find("Testmode"), std::string::npos) << none.log;
  EXPECT_EQ(none.successes, 3);
}

// A "NUMBERS" far beyond what the file holds is counted, not walked, and the count stops at the
// largest number an int holds.
TEST_F(BenchmarkRunTest, AHugeModeCountIsCountedNotWalked) {
  Start("TAVO.INI", "NUMBERS=2147483647\r\nMODE_1=352 x 288\r\n");
  const Run run = Bench("PRI_5R6G5B", false, false, 5);
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(run.successes, std::numeric_limits<int>::max());
  EXPECT_EQ(Count(run.log, "CPU usage"), 1u);
}

// Without the board maker's driver there are no filter lines, and the memory test cannot ask the
// board's device (which does not end the type); with DEBUG the steps are traced.
TEST_F(BenchmarkRunTest, AGenericAdapterHasNoFiltersAndDebugTracesTheSteps) {
  fs::remove(machine_.system() + "/TM_VXD.VXD");
  common::SwitchFlags debug;
  debug.debug = 1;
  Start("GENERIC.INI", "NUMBERS=3\r\nMODE_2=640 x 480\r\n", debug);
  EXPECT_EQ(state_, engine::kDirectDrawFound);
  const Run run = Bench("OFF_YUY2", true);
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_NE(run.log.find("Testing memory:\r\nError opening VxD: TM_VXD.VXD.\r\n"
                         "Fragmentation test of video memory not possible.\r\n\r\n"
                         "Testing memory done\r\n"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(run.log.find("filter"), std::string::npos) << run.log;
  EXPECT_EQ(Count(run.log, "CPU usage"), 2u);
  EXPECT_NE(run.log.find("Exit Test Draw:\r\nExit Test Draw done\r\n"), std::string::npos)
      << run.log;
  // The failed memory test stands until the measurement of mode 2: mode 1, absent, is not
  // counted; mode 3, absent after the measurement that went well, is.
  EXPECT_EQ(run.successes, 2);
}

// Escape held during a run ends it after the measurement it is seen in: the run says so, goes no
// further, and the driver's filter mode is restored.
TEST_F(BenchmarkRunTest, EscapeEndsTheRunAndRestoresTheFilterMode) {
  Start("TAVO.INI", "NUMBERS=3\r\nMODE_1=352 x 288\r\nMODE_2=640 x 480\r\n");
  ASSERT_TRUE(engine::SetFilterMode(filter_escape::kFilterX));
  backend_.escapeDown = true;
  const Run run = Bench("OFF_YUY2", false, false, 1);
  EXPECT_EQ(run.code, report::ERR_USERBREAK);
  EXPECT_EQ(Count(run.log, "Testmode "), 1u) << run.log;
  EXPECT_NE(run.log.find("Testmode 352 x 288 : User break.\r\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("640"), std::string::npos);
  EXPECT_EQ(run.successes, 1);
  uint32_t mode = 0;
  ASSERT_TRUE(engine::GetFilterMode(&mode));
  EXPECT_EQ(mode, filter_escape::kFilterX);
}

// A type whose picture cannot be had: a missing file asks for the folder (cancelled: the run
// ends), a type without a data file is reported and passed; a type not selected is passed over
// without a word when only the selected ones run.
TEST_F(BenchmarkRunTest, TypesWithoutAPictureOrNotSelected) {
  Start("TAVO.INI", "NUMBERS=1\r\nMODE_1=352 x 288\r\n");
  const Run missing = Bench("OFF_1X5R5G5B");
  EXPECT_EQ(missing.code, report::ERR_USERBREAK) << missing.log;
  EXPECT_EQ(missing.log.find("Testmode"), std::string::npos);

  const Run noFile = Bench("OFF_8R8G8B");
  EXPECT_EQ(noFile.code, 0) << noFile.log;
  EXPECT_NE(noFile.log.find("Unsupported surface type (no data file found).\r\n"),
            std::string::npos)
      << noFile.log;
  EXPECT_NE(noFile.log.find("\r\n=====", 0), std::string::npos);
  EXPECT_EQ(noFile.successes, 0);

  const Run notSelected = Bench("OFF_8X8R8G8B", false, true);
  EXPECT_EQ(notSelected.code, 0);
  EXPECT_EQ(notSelected.log, "");
  EXPECT_EQ(notSelected.successes, 0);
  const Run selected = Bench("OFF_YUY2", false, true);
  EXPECT_EQ(Count(selected.log, "CPU usage"), 2u * 4u) << selected.log;
}

// An index outside the list runs nothing.
TEST_F(BenchmarkRunTest, AnIndexOutsideTheListRunsNothing) {
  Start("TAVO.INI", "NUMBERS=1\r\nMODE_1=352 x 288\r\n");
  for (int index : {-1, surfaces_.Count()}) {
    testsupport::LogBox log;
    int successes = 0;
    bench::BenchmarkTarget target{directDraw_.get(), state_, &surfaces_, &log.box()};
    EXPECT_EQ(bench::BenchmarkSurface(target, index, true, false, &successes), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(successes, 0);
  }
}

}  // namespace
