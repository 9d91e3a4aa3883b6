// The full check report's files from a small run: the text, JSON and CSV forms of the same
// measurements, the chart's data, and the replacement of an earlier set.
#include "app/report_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/timed_draw.h"
#include "report/result_codes.h"
#include "support/crash_trial.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace {

using engine::Measurement;
using engine::MeasurementStatus;

// Builds one benchmark draw whose figures come from engine::FiguresOfDraw of the given time. Every
// type except OVL_YUY2 gets the offscreen description, whose comma and quotes force the CSV to
// quote the field and double each quote.
Measurement Draw(std::string type, int32_t mode, int width, int height, int variant, int filter,
                 double milliseconds) {
  Measurement m;
  m.typeName = type;
  m.description = type == "OVL_YUY2" ? "Overlay, 16 bit, YUY2" : "Offscreen, \"RGB\", 5-6-5";
  m.mode = mode;
  m.width = width;
  m.height = height;
  m.variant = variant;
  m.filter = filter;
  m.figures = engine::FiguresOfDraw(milliseconds);
  return m;
}

// A run with a measured, a failed, a skipped and a type-level entry, and a recommendation.
app::CheckRun SmallRun() {
  setenv("VIDPROBE_LANG", "en", 1);
  app::CheckRun run;
  run.version = "2.0.0.0";
  run.language = "en";
  run.started = "2026-12-13T10:00:00Z";
  run.finished = "2026-12-13T10:01:00Z";
  run.machineRoot = "/tmp/r\xFC";  // a single-byte name: written as UTF-8
  run.screen = {1024, 768, 16};
  run.directDraw = "TAVO DirectDraw found.";
  for (app::CheckRun::Check* check :
       {&run.installation, &run.capabilities, &run.benchmark, &run.analysis}) {
    // All four checks ran and passed, which the JSON reports as passed true; the interrupted test
    // clears one of them to get the opposite.
    check->ran = check->passed = true;
  }
  // The texts end in different numbers of CR LF pairs, so the text test can show how the join
  // evens them out.
  run.installation.text = "Installation\r\n\r\n";
  run.capabilities.text = "Capabilities\r\n";
  run.benchmark.text = "Testmode 352 x 288 : 20.46 msec, 48 frames/sec.\r\n";
  run.analysis.text =
      "Analysis: Pr\xFC"
      "fung\r\n\r\n";
  // Comes out in the JSON under checks.capabilities.types.
  run.types = {{"OVL_YUY2", "Overlay, 16 bit, YUY2"}};
  run.measurements.push_back(
      Draw("OFF_5R6G5B", 1, 352, 288, engine::kPlainDraw, engine::kNoFilter, 20.456));
  run.measurements.push_back(
      Draw("OVL_YUY2", 1, 352, 288, engine::kOverlappedDraw, engine::kFilterXY, 0.25));
  // A zero time with a failed status: the CSV leaves every figure column empty and puts the code
  // in the result column, and the JSON gives null figures.
  Measurement failed = Draw("OVL_YUY2", 2, 640, 480, engine::kPlainDraw, engine::kNoFilter, 0);
  failed.status = MeasurementStatus::kFailed;
  failed.code = report::ERR_TIMEOUT;
  failed.message = "System busy, with \"screen\" operation";
  run.measurements.push_back(failed);
  Measurement skipped = Draw("OVL_YUY2", 3, 768, 576, engine::kPlainDraw, engine::kNoFilter, 0);
  skipped.status = MeasurementStatus::kSkipped;
  skipped.message = "beyond the overlay's stretch";
  run.measurements.push_back(skipped);
  // Mode, width and height of 0: the CSV leaves those three columns empty, the JSON's mode is
  // null, and the chart makes no group for this entry.
  Measurement early = Draw("OFF_5R6G5B", 0, 0, 0, engine::kPlainDraw, engine::kNoFilter, 0);
  early.status = MeasurementStatus::kFailed;
  early.code = report::ERR_FILENOTFOUND;
  early.message = "File not found";
  run.measurements.push_back(early);
  // Same type, mode and size as a benchmark draw, but filed under the analysis, so its CSV row
  // starts with analysis and the chart leaves it out.
  Measurement analysed = Draw("OVL_YUY2", 1, 352, 288, engine::kPlainDraw, engine::kNoFilter, 2);
  analysed.check = Measurement::Check::kAnalysis;
  run.measurements.push_back(analysed);
  // Becomes the CSV's last row, with only type, description, mode and size filled in.
  run.recommendation =
      app::CheckRun::Recommendation{"OVL_YUY2", "Overlay, 16 bit, YUY2", 1, 352, 288, 60};
  run.messages = {"Vidprobe: a box"};
  return run;
}

TEST(ReportFiles, MillisecondsAreTheFiguresTheTextShows) {
  const struct {
    double measured;
    double shown;
  } cases[] = {{20.456, 20.46}, {1.0, 1.0}, {16.694, 16.69}, {1234.5, 1234.5}, {0.125, 0.12}};
  for (const auto& c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.2f", c.measured);
    EXPECT_DOUBLE_EQ(app::ShownMilliseconds(c.measured), c.shown) << c.measured;
    EXPECT_DOUBLE_EQ(app::ShownMilliseconds(c.measured), std::strtod(text, nullptr));
  }
}

TEST(ReportFiles, CsvHasOneRowPerMeasurementAndTheRecommendation) {
  const std::string csv = app::ResultsCsv(SmallRun());
  // Worked row: 20.456 ms shows as 20.46; 1000 / 20.46 = 48.876 gives 48.9 uncapped and 48 whole
  // frames. The CPU columns fit ms × rate / 10 cut to a whole number (51.15 → 51, 61.38 → 61). The
  // 0.25 ms draw shows as 1.0, with 60 frames and at_least true.
  EXPECT_EQ(csv,
            "check,type,description,mode,width,height,variant,filter,status,ms_per_frame,"
            "frames_per_second,frames_per_second_at_least,frames_per_second_uncapped,"
            "cpu_percent_at_25_fps,cpu_percent_at_30_fps,result,message\r\n"
            "benchmark,OFF_5R6G5B,\"Offscreen, \"\"RGB\"\", 5-6-5\",1,352,288,plain,none,measured,"
            "20.46,48,false,48.9,51,61,0,\r\n"
            "benchmark,OVL_YUY2,\"Overlay, 16 bit, YUY2\",1,352,288,overlapped,xy,measured,1.0,60,"
            "true,1000.0,2,3,0,\r\n"
            "benchmark,OVL_YUY2,\"Overlay, 16 bit, YUY2\",2,640,480,plain,none,failed,,,,,,,-206,"
            "\"System busy, with \"\"screen\"\" operation\"\r\n"
            "benchmark,OVL_YUY2,\"Overlay, 16 bit, YUY2\",3,768,576,plain,none,skipped,,,,,,,0,"
            "beyond the overlay's stretch\r\n"
            "benchmark,OFF_5R6G5B,\"Offscreen, \"\"RGB\"\", 5-6-5\",,,,plain,none,failed,,,,,,,-5,"
            "File not found\r\n"
            "analysis,OVL_YUY2,\"Overlay, 16 bit, YUY2\",1,352,288,plain,none,measured,2.0,60,true,"
            "500.0,5,6,0,\r\n"
            "recommendation,OVL_YUY2,\"Overlay, 16 bit, YUY2\",1,352,288,,,,,,,,,,,\r\n");
}

TEST(ReportFiles, JsonHoldsTheRunTheChecksAndEveryMeasurement) {
  const app::CheckRun run = SmallRun();
  // Parsing the output also checks that it is valid JSON.
  const nlohmann::json j = nlohmann::json::parse(app::ResultsJson(run));
  EXPECT_EQ(j["format"], "vidprobe-report");
  EXPECT_EQ(j["complete"], true);
  EXPECT_EQ(j["passed"], true);
  // The machine root's single byte comes out as a two-byte UTF-8 sequence.
  EXPECT_EQ(j["machine"]["root"], "/tmp/r\xC3\xBC");
  EXPECT_EQ(j["machine"]["screen"]["width"], 1024);
  EXPECT_EQ(j["checks"]["capabilities"]["types"][0]["type"], "OVL_YUY2");
  // Every measurement is listed in the run's order, the failed, skipped and analysis ones
  // included, so indexes 2, 4 and 5 below are those entries.
  ASSERT_EQ(j["measurements"].size(), run.measurements.size());
  const nlohmann::json& measured = j["measurements"][0];
  EXPECT_EQ(measured["ms_per_frame"], 20.46);
  EXPECT_EQ(measured["frames_per_second"], 48);
  EXPECT_EQ(measured["frames_per_second_at_least"], false);
  const nlohmann::json& failed = j["measurements"][2];
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["result"], report::ERR_TIMEOUT);
  EXPECT_TRUE(failed["ms_per_frame"].is_null());
  EXPECT_TRUE(j["measurements"][4]["mode"].is_null());
  EXPECT_EQ(j["measurements"][5]["check"], "analysis");
  EXPECT_EQ(j["recommendation"]["type"], "OVL_YUY2");
  EXPECT_EQ(j["recommendation"]["width"], 352);
  EXPECT_EQ(j["messages"][0], "Vidprobe: a box");
}

TEST(ReportFiles, AnInterruptedRunIsMarkedIncompleteInTextAndJson) {
  app::CheckRun run = SmallRun();
  run.interrupted = true;
  // An empty Check has not run, so passed turns false as well as complete.
  run.analysis = {};
  const std::string text = app::ReportText(run);
  EXPECT_TRUE(
      text.ends_with("\r\n\r\n*** This report is incomplete: the run was interrupted before "
                     "every check had run. ***\r\n"))
      << text;
  const nlohmann::json j = nlohmann::json::parse(app::ResultsJson(run));
  EXPECT_EQ(j["complete"], false);
  EXPECT_EQ(j["interrupted"], true);
  EXPECT_EQ(j["passed"], false);
  EXPECT_EQ(j["checks"]["analysis"]["ran"], false);
}

TEST(ReportFiles, TextJoinsTheResultTextsInUtf8WithTheirLineEnds) {
  const std::string text = app::ReportText(SmallRun());
  // Each text keeps one closing CR LF and one blank line parts the texts: the two blank lines
  // after Installation become one, Capabilities gains one, and the analysis text's trailing blank
  // line goes.
  EXPECT_EQ(text,
            "Installation\r\n\r\nCapabilities\r\n\r\n"
            "Testmode 352 x 288 : 20.46 msec, 48 frames/sec.\r\n\r\n"
            "Analysis: Pr\xC3\xBC"
            "fung\r\n");
}

TEST(ReportFiles, ChartHasAGroupPerModeAndABarPerTypeOfPlainUnfilteredDraws) {
  // Groups are the distinct nonzero mode sizes in order, and each series is a type named by its
  // description; -1 marks a group with no bar. The 48.9 is the uncapped frames per second also
  // seen in the CSV.
  const ui::BarChart chart = app::FpsChart(SmallRun());
  EXPECT_EQ(chart.categories, (std::vector<std::string>{"352 x 288", "640 x 480", "768 x 576"}));
  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.series[0].name, "Offscreen, \"RGB\", 5-6-5");
  EXPECT_EQ(chart.series[0].values, (std::vector<double>{48.9, -1, -1}));
  // The overlay's only measured draw was overlapped and filtered: no bar; the analysis's draws
  // are not the benchmark's.
  EXPECT_EQ(chart.series[1].values, (std::vector<double>{-1, -1, -1}));
}

TEST(ChartAxis, TopIsTheNextOneTwoOrFiveTimesAPowerOfTen) {
  const struct {
    double largest, top;
  } cases[] = {{0, 1},      {-3, 1},    {0.3, 0.5},   {1, 1},       {48.9, 50},
               {61.7, 100}, {200, 200}, {1000, 1000}, {1001, 2000}, {4999, 5000}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ui::ChartAxisTop(c.largest), c.top) << c.largest;
}

class ReportFilesWritten : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return dir_.Join(name); }
  // A chart renderer that always succeeds with a fixed body, so the chart file can be compared
  // exactly.
  static bool DrawSomething(const ui::BarChart& chart, std::string* svg) {
    *svg = "<svg/>";
    return true;
  }
  // Sorted, so directory order does not matter. The exact list also shows that no temporary or
  // leftover file remains.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  testsupport::TempDir dir_;
};

TEST_F(ReportFilesWritten, AnEarlierSetIsReplacedAndOtherFilesStay) {
  // Every file of the set exists beforehand with old content; notes.txt is not part of the set.
  for (const char* name : {app::kReportText, app::kResultsJson, app::kResultsCsv, app::kFpsChart})
    testsupport::WriteFile(Path(name), "old");
  testsupport::WriteFile(Path("notes.txt"), "mine");
  std::string error;
  ASSERT_TRUE(app::WriteReportFiles(dir_.path(), SmallRun(), DrawSomething, &error)) << error;
  EXPECT_EQ(testsupport::ReadFile(Path(app::kFpsChart)), "<svg/>");
  EXPECT_EQ(testsupport::ReadFile(Path(app::kResultsCsv)), app::ResultsCsv(SmallRun()));
  EXPECT_EQ(testsupport::ReadFile(Path(app::kReportText)), app::ReportText(SmallRun()));
  EXPECT_EQ(testsupport::ReadFile(Path("notes.txt")), "mine");
  // Only the set and the user's file are left, so the write leaves no temporary files behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"fps.svg", "notes.txt", "report.txt", "results.csv",
                                               "results.json"}));
}

TEST_F(ReportFilesWritten, AChartThatCannotBeDrawnWritesNothing) {
  testsupport::WriteFile(Path(app::kReportText), "old");
  std::string error;
  // The renderer fails, so the whole write is refused before any file is touched: report.txt keeps
  // its old content and no new file appears.
  EXPECT_FALSE(app::WriteReportFiles(
      dir_.path(), SmallRun(), [](const ui::BarChart&, std::string*) { return false; }, &error));
  EXPECT_EQ(error, "cannot draw the chart fps.svg");
  EXPECT_EQ(testsupport::ReadFile(Path(app::kReportText)), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"report.txt"}));
}

// Killed at any moment of the write, every file of the set is the earlier one or the new one,
// never cut short; the next write removes what the killed one left behind.
TEST_F(ReportFilesWritten, AKillDuringTheWriteLeavesEachFileOldOrNew) {
  const app::CheckRun run = SmallRun();
  const std::string names[] = {app::kReportText, app::kResultsJson, app::kResultsCsv,
                               app::kFpsChart};
  const std::string fresh[] = {app::ReportText(run), app::ResultsJson(run), app::ResultsCsv(run),
                               "<svg/>"};
  int kills = 0;
  // Trial k kills the writer just before its k-th file operation, and k grows until a trial runs
  // to the end. Each file is reset to old first, so every trial starts from the same set.
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed before file operation " + std::to_string(k));
    for (const std::string& name : names) testsupport::WriteFile(Path(name.c_str()), "old");
    const testsupport::TrialEnd end = testsupport::RunKilledBeforeFileOperation(k, [&] {
      std::string error;
      return app::WriteReportFiles(dir_.path(), run, DrawSomething, &error);
    });
    if (end == testsupport::TrialEnd::Untraceable) GTEST_SKIP() << "ptrace is not allowed here";
    for (size_t i = 0; i < std::size(names); ++i) {
      const std::string now = testsupport::ReadFile(Path(names[i].c_str()));
      EXPECT_TRUE(now == "old" || now == fresh[i]) << names[i] << ": " << now.substr(0, 80);
    }
    if (end == testsupport::TrialEnd::Completed) break;
    ASSERT_EQ(end, testsupport::TrialEnd::Killed);
    ++kills;
    // Stops the loop if the write never completes.
    ASSERT_LT(k, 200) << "the write never got through";
  }
  EXPECT_GT(kills, 8);
  std::string error;
  // A clean write after the killed trials must leave only the four files, so whatever a killed
  // write left behind gets removed.
  ASSERT_TRUE(app::WriteReportFiles(dir_.path(), run, DrawSomething, &error)) << error;
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"fps.svg", "report.txt", "results.csv", "results.json"}));
}

TEST_F(ReportFilesWritten, AFullDiskLeavesTheEarlierSetWhole) {
  // A 64 KiB private tmpfs over the directory, so the disk can be filled without touching the
  // host.
  testsupport::ScratchMount mount(dir_.path(), "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "no private tmpfs in this sandbox";
  for (const char* name : {app::kReportText, app::kResultsJson, app::kResultsCsv, app::kFpsChart})
    testsupport::WriteFile(Path(name), "old");
  // Takes up all remaining space, so the new set cannot be written.
  testsupport::FillDisk(Path("filler"));
  std::string error;
  EXPECT_FALSE(app::WriteReportFiles(dir_.path(), SmallRun(), DrawSomething, &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  for (const char* name : {app::kReportText, app::kResultsJson, app::kResultsCsv, app::kFpsChart})
    EXPECT_EQ(testsupport::ReadFile(Path(name)), "old") << name;
  // The filler stays, and no partial or temporary file remains beside the old set.
  EXPECT_EQ(Names(), (std::vector<std::string>{"filler", "fps.svg", "report.txt", "results.csv",
                                               "results.json"}));
}

}  // namespace
