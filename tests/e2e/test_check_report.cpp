// vidprobe --report DIR as a test lab runs it: every check on the board maker's adapter with
// modelled timing, the files it writes checked against each other (the JSON's figures are the
// text report's, the CSV says what the JSON says, the chart is an SVG image) and against the
// reviewed copies in tests/e2e/golden/ (full_report_tavo.txt and .csv, which docs/full-report.md
// quotes); then bad directories, a configuration without creatable types (in German), and Ctrl+C
// in the middle of a run.
//
// With VIDPROBE_UPDATE_GOLDEN=1 the run writes its files into the golden copies instead of
// comparing (review the difference before committing it).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <QSvgRenderer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/modelled_profile.h"
#include "support/read_only_mount.h"
#include "support/run_program.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kGoldenDir = std::string(VIDPROBE_SOURCE_DIR) + "/tests/e2e/golden";
const std::string kDocPage = std::string(VIDPROBE_SOURCE_DIR) + "/docs/full-report.md";
constexpr char kSettingsKey[] = "HKLM\\SOFTWARE\\TAVO\\Vidprobe\\2";

bool Updating() {
  return getenv("VIDPROBE_UPDATE_GOLDEN") != nullptr;
}

class CheckReport : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VIDPROBE_LANG", "en", 1); }
  void TearDown() override { unsetenv("VIDPROBE_ADAPTER"); }

  // The board maker's adapter with modelled timing, and few draws a measurement: the figures
  // follow from the profile and the count, the same in every run.
  void UseModelledAdapter() {
    ASSERT_NO_FATAL_FAILURE(testsupport::UseModelledProfile(root_, "TAVO"));
    SetRegistry("BENCHMARK", "NMBTESTDRAWS", "--dword", "5");
  }

  static void SetRegistry(const std::string& subKey, const std::string& name,
                          const std::string& type, const std::string& value) {
    const testsupport::ProgramResult set = testsupport::RunProgram(
        {std::string(VIDPROBE_PROGRAM_DIR) + "/vidprobe-reg", "set",
         std::string(kSettingsKey) + (subKey.empty() ? "" : "\\" + subKey), name, type, value});
    ASSERT_EQ(set.status, 0) << set.err;
  }

  testsupport::ProgramResult Report(const std::string& dir) {
    return testsupport::RunProgram({VIDPROBE_COMMAND, "--report", dir});
  }

  std::string File(const char* name) { return testsupport::ReadFile(out_.Join(name)); }

  testsupport::TempMachineRoot root_;
  testsupport::TempDir out_;
};

// One measurement line of the benchmark's text and the CPU line after it.
struct TextMeasurement {
  std::string type;
  int width = 0, height = 0;
  std::string variant, filter, ms, fps, cpu25, cpu30;
};

std::vector<TextMeasurement> MeasurementsInText(const std::string& text) {
  static const std::regex kLine(
      R"(Testmode (\d+) x (\d+) (\(Overlapped\))?: ([0-9.]+) msec, (>?\d+) frames/sec\.(?:, \((X|Y|X and Y) filter\))?)");
  static const std::regex kCpu(
      R"( +CPU usage for 25 frames/sec\.: (>?\d+)%, for 30 frames/sec\.: (>?\d+)%)");
  const std::vector<std::string> lines = testsupport::SplitLines(text);
  std::vector<TextMeasurement> found;
  std::string type;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string line = lines[i];
    if (line.ends_with('\r')) line.pop_back();
    // A type's block starts with its description over a rule of dashes.
    if (lines[i + 1].starts_with("------------")) type = line;
    std::smatch m, cpu;
    if (!std::regex_match(line, m, kLine)) continue;
    std::string next = lines[i + 1];
    if (next.ends_with('\r')) next.pop_back();
    EXPECT_TRUE(std::regex_match(next, cpu, kCpu)) << next;
    const std::string filter = m[6].str() == "X"         ? "x"
                               : m[6].str() == "Y"       ? "y"
                               : m[6].str() == "X and Y" ? "xy"
                                                         : "none";
    found.push_back({type, std::stoi(m[1]), std::stoi(m[2]), m[3].matched ? "overlapped" : "plain",
                     filter, m[4], m[5], cpu[1], cpu[2]});
  }
  return found;
}

std::string Shown(const Json& number, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, number.get<double>());
  return text;
}

std::string Share(const Json& percent) {
  const int64_t value = percent.get<int64_t>();
  return value > 100 ? ">100" : std::to_string(value);
}

// RFC 4180 rows: quoted fields with doubled quotes, CR LF line ends.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string AsCsv(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

void CompareWithGolden(const std::string& actual, const std::string& name) {
  const std::string path = kGoldenDir + "/" + name;
  if (Updating()) {
    testsupport::WriteFile(path, actual);
    return;
  }
  // The first line that differs, not two whole reports.
  const std::vector<std::string> got = testsupport::SplitLines(actual);
  const std::vector<std::string> want = testsupport::SplitLines(testsupport::ReadFile(path));
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string a = i < got.size() ? got[i] : "<end>";
    const std::string b = i < want.size() ? want[i] : "<end>";
    if (a != b) {
      ADD_FAILURE() << path << " line " << i + 1 << ":\n  written: " << a << "\n  golden:  " << b;
      return;
    }
  }
}

TEST_F(CheckReport, WritesTheFourFilesWhoseFiguresAgree) {
  UseModelledAdapter();
  const testsupport::ProgramResult result = Report(out_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  // Standard error is no terminal here: no progress lines.
  EXPECT_EQ(result.err, "");

  const std::string text = File("report.txt");
  const Json json = Json::parse(File("results.json"));
  EXPECT_EQ(json["complete"], true);
  EXPECT_EQ(json["passed"], true);
  EXPECT_EQ(json["program"]["version"], "2.0.0.0");
  EXPECT_EQ(json["machine"]["directdraw"], "TAVO DirectDraw found.");

  // The JSON's benchmark figures are the text's, line by line.
  std::vector<Json> measured;
  for (const Json& m : json["measurements"])
    if (m["check"] == "benchmark" && m["status"] == "measured") measured.push_back(m);
  const std::vector<TextMeasurement> lines = MeasurementsInText(text);
  ASSERT_EQ(lines.size(), measured.size());
  ASSERT_GT(lines.size(), 100u);  // 9 types x 3 modes, most with 2 variants x 4 filters
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("measurement " + std::to_string(i));
    const Json& m = measured[i];
    EXPECT_EQ(lines[i].type, m["description"].get<std::string>());
    EXPECT_EQ(lines[i].width, m["width"]);
    EXPECT_EQ(lines[i].height, m["height"]);
    EXPECT_EQ(lines[i].variant, m["variant"]);
    EXPECT_EQ(lines[i].filter, m["filter"]);
    EXPECT_EQ(lines[i].ms, Shown(m["ms_per_frame"], "%3.2f"));
    EXPECT_EQ(lines[i].fps, (m["frames_per_second_at_least"] == true ? ">" : "") +
                                std::to_string(m["frames_per_second"].get<int>()));
    EXPECT_EQ(lines[i].cpu25, Share(m["cpu_percent_at_25_fps"]));
    EXPECT_EQ(lines[i].cpu30, Share(m["cpu_percent_at_30_fps"]));
  }
  // The analysis's verdict names the recommended type and mode.
  const Json& best = json["recommendation"];
  ASSERT_TRUE(best.is_object());
  EXPECT_NE(text.find("Recommended Mode is " + best["description"].get<std::string>()),
            std::string::npos);
  EXPECT_NE(text.find("up to " + std::to_string(best["width"].get<int>()) + "x" +
                      std::to_string(best["height"].get<int>()) + " pixel"),
            std::string::npos);

  // The CSV says what the JSON says: a row per measurement, then the recommendation.
  const std::vector<std::vector<std::string>> rows = CsvRows(File("results.csv"));
  ASSERT_EQ(rows.size(), json["measurements"].size() + 2);
  const std::vector<std::string>& columns = rows[0];
  for (size_t i = 0; i < json["measurements"].size(); ++i) {
    const Json& m = json["measurements"][i];
    ASSERT_EQ(rows[i + 1].size(), columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
      EXPECT_EQ(rows[i + 1][c], AsCsv(m[columns[c]])) << "row " << i + 1 << " " << columns[c];
  }
  EXPECT_EQ(rows.back()[0], "recommendation");
  EXPECT_EQ(rows.back()[1], best["type"]);
  EXPECT_EQ(rows.back()[3], AsCsv(best["mode"]));

  // The chart is an SVG image with a bar's legend entry for every benchmarked type.
  const std::string svg = File("fps.svg");
  QSvgRenderer renderer(QByteArray::fromStdString(svg));
  EXPECT_TRUE(renderer.isValid());
  for (const Json& type : json["checks"]["capabilities"]["types"])
    EXPECT_NE(svg.find(type["description"].get<std::string>().substr(0, 20)), std::string::npos)
        << type;

  // The chart the documentation shows is this run's (drawn again only on an update: its bytes
  // follow Qt's and the fonts' versions).
  if (Updating())
    testsupport::WriteFile(std::string(VIDPROBE_SOURCE_DIR) + "/docs/full-report-fps.svg", svg);
  CompareWithGolden(text, "full_report_tavo.txt");
  CompareWithGolden(File("results.csv"), "full_report_tavo.csv");
}

// The blocks that docs/full-report.md quotes from the golden copies are theirs.
TEST_F(CheckReport, DocumentationQuotesTheGoldenFiles) {
  static const std::regex kMarker(R"(<!-- golden excerpt (\S+) -->)");
  const std::vector<std::string> lines = testsupport::SplitLines(testsupport::ReadFile(kDocPage));
  int quoted = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, kMarker)) continue;
    std::string block;
    size_t j = i + 1;
    while (j < lines.size() && lines[j].empty()) ++j;
    for (; j < lines.size() && lines[j].starts_with("    "); ++j)
      block += lines[j].substr(4) + "\r\n";
    const std::string golden = testsupport::ReadFile(kGoldenDir + "/" + m[1].str());
    EXPECT_NE(golden.find(block), std::string::npos) << m[1] << ":\n" << block;
    ++quoted;
  }
  EXPECT_GT(quoted, 0) << "no golden excerpt in " << kDocPage;
}

TEST_F(CheckReport, UnusableDirectoriesAreUsageErrors) {
  testsupport::WriteFile(out_.Join("plain-file"), "x");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--report"}, "vidprobe: --report needs a directory"},
      {{"--report", out_.Join("plain-file")}, ": not a directory"},
      {{"--report", out_.Join("no/such/dir")}, ": No such file or directory"},
      {{"--report", out_.path(), "--headless"}, "--report runs on its own"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VIDPROBE_COMMAND};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const testsupport::ProgramResult result = testsupport::RunProgram(argv);
    EXPECT_EQ(result.status, 2) << c.args.back();
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(out_.Join("report.txt")));
  EXPECT_FALSE(fs::exists(out_.Join("no")));
}

TEST_F(CheckReport, AReadOnlyDirectoryIsRefusedBeforeAnythingRuns) {
  testsupport::ReadOnlyMount readOnly(out_.path());
  if (!readOnly.mounted()) GTEST_SKIP() << "no private read-only mount in this sandbox";
  const testsupport::ProgramResult result = Report(out_.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("cannot write into it: Read-only file system"), std::string::npos)
      << result.err;
}

TEST_F(CheckReport, AMissingDirectoryIsMadeAndAFullOneKeepsTheEarlierReport) {
  UseModelledAdapter();
  // Only the overlays: a short run.
  std::string config = testsupport::ReadFile(std::string(VIDPROBE_PROGRAM_DIR) + "/VIDPROBE.INI");
  config = std::regex_replace(config, std::regex(R"(\n(OFF|PRI)_[A-Z0-9]+=[A-Z0-9]+\.DAT)"), "");
  testsupport::WriteFile(root_.windows() + "/SHORT.INI", config);
  SetRegistry("", "INIFILE", "--sz", root_.windows() + "/SHORT.INI");

  const std::string made = out_.Join("new");
  testsupport::ProgramResult result = Report(made);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string earlier = testsupport::ReadFile(made + "/results.json");
  EXPECT_EQ(Json::parse(earlier)["checks"]["capabilities"]["types"].size(), 2u);

  testsupport::ScratchMount mount(made, "size=256k");
  if (!mount.mounted()) GTEST_SKIP() << "no private tmpfs in this sandbox";
  result = Report(made);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string second = testsupport::ReadFile(made + "/results.json");
  testsupport::FillDisk(made + "/filler");
  result = Report(made);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("the report was not written"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  EXPECT_EQ(testsupport::ReadFile(made + "/results.json"), second);
  for (const auto& entry : fs::directory_iterator(made))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

TEST_F(CheckReport, NoCreatableTypeIsAFailedCheckReportedInGermanUtf8) {
  setenv("VIDPROBE_LANG", "de", 1);
  UseModelledAdapter();
  // A 4-bit palette primary cannot be made on the adapter's 16-bit screen.
  std::string config = testsupport::ReadFile(std::string(VIDPROBE_PROGRAM_DIR) + "/VIDPROBE.INI");
  const size_t from = config.find("[TESTFILENAMES]");
  const size_t to = config.find("[TESTFILEDESCRIPTIONS]");
  ASSERT_NE(from, std::string::npos);
  config.replace(from, to - from, "[TESTFILENAMES]\nPRI_PAL4=PAL4.DAT\n\n");
  testsupport::WriteFile(root_.windows() + "/NONE.INI", config);
  SetRegistry("", "INIFILE", "--sz", root_.windows() + "/NONE.INI");

  const testsupport::ProgramResult result = Report(out_.path());
  EXPECT_EQ(result.status, 1) << result.err;
  const Json json = Json::parse(File("results.json"));
  EXPECT_EQ(json["language"], "de");
  EXPECT_EQ(json["complete"], true);
  EXPECT_EQ(json["passed"], false);
  EXPECT_EQ(json["checks"]["capabilities"]["passed"], false);
  EXPECT_TRUE(json["checks"]["capabilities"]["types"].empty());
  EXPECT_TRUE(json["measurements"].empty());
  EXPECT_TRUE(json["recommendation"].is_null());
  // The German text is UTF-8: the header's umlaut, and no byte of the single-byte text left.
  const std::string text = File("report.txt");
  EXPECT_NE(text.find("Bildschirmaufl\xC3\xB6sung"), std::string::npos);
  EXPECT_TRUE(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8() ==
              QByteArray::fromStdString(text))
      << "report.txt is not valid UTF-8";
}

// The status of a process's signal handling: whether it catches SIGINT yet.
bool CatchesSigint(pid_t pid) {
  const std::vector<std::string> lines =
      testsupport::SplitLines(testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (const std::string& line : lines)
    if (line.starts_with("SigCgt:"))
      return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
  return false;
}

TEST_F(CheckReport, CtrlCEndsTheRunAndWritesWhatWasMeasuredMarkedIncomplete) {
  // The adapter's real timing: the benchmark takes long enough to be interrupted.
  const std::string errors = out_.Join("stderr.txt");
  const std::string dir = out_.Join("report");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = VIDPROBE_COMMAND, option = "--report";
  char* argv[] = {program.data(), option.data(), const_cast<char*>(dir.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!CatchesSigint(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Into the run: past the installation test, in the capability details or the benchmark.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << testsupport::ReadFile(errors);

  const Json json = Json::parse(testsupport::ReadFile(dir + "/results.json"));
  EXPECT_EQ(json["complete"], false);
  EXPECT_EQ(json["interrupted"], true);
  EXPECT_EQ(json["checks"]["installation"]["ran"], true);
  EXPECT_EQ(json["checks"]["analysis"]["ran"], false);
  for (const Json& m : json["measurements"]) EXPECT_NE(m["status"], "failed") << m;
  const std::string text = testsupport::ReadFile(dir + "/report.txt");
  EXPECT_TRUE(
      text.ends_with("*** This report is incomplete: the run was interrupted before every "
                     "check had run. ***\r\n"))
      << text.substr(text.size() > 300 ? text.size() - 300 : 0);
  EXPECT_TRUE(QSvgRenderer(QString::fromStdString(dir + "/fps.svg")).isValid());
}

}  // namespace
