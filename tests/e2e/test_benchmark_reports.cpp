// The benchmark's whole report, as the unattended program writes it for a run over all surface
// types of the delivered configuration, compared with a reviewed copy in tests/e2e/golden/: one
// copy for each kind of adapter that changes the text. The adapter runs a shipped profile with
// modelled timing (a copy in the test's machine root with only its timing mode changed), so that
// every figure follows from the profile and is the same in every run:
//   benchmark_tavo.txt     the board maker's adapter (TAVO.INI): its display driver's filter modes
//                          and the fragmentation test of the board's device driver;
//   benchmark_generic.txt  a generic 32-bit adapter (GENERIC.INI): no board driver, so no filter
//                          lines, and the device driver's message instead of the memory line;
//   benchmark_pal8.txt     a 256-colour palette display (PAL8.INI): the palette types.
// docs/benchmark.md shows parts of these reports; the last test checks that they are the files'.
//
// With VIDPROBE_UPDATE_GOLDEN=1 the tests write what the program printed into the golden files
// and the documentation's parts instead of comparing (run the whole suite at once, so that the
// documentation follows the new files; review the difference before committing it).
//
// The board maker's run is the long one: about 50 s under AddressSanitizer, nearly all of it in
// the adapter's pixel work for the filter modes (its interpolating blits), which the run does
// 14,400 times at 100 frames a measurement; the benchmark's own work is a fraction of a second.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>
#include <vector>

#include "support/modelled_profile.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ProgramResult;

const std::string kGoldenDir = std::string(VIDPROBE_SOURCE_DIR) + "/tests/e2e/golden";
const std::string kDocPage = std::string(VIDPROBE_SOURCE_DIR) + "/docs/benchmark.md";

// Open the Benchmark dialog, run every type, show the result window, close both dialogs.
constexpr char kAllTypesScript[] = "click 1001\nclick 1011\ndump 1012\nclick 2\nclick 2\n";
// What the program prints around the dump of the result window.
constexpr char kBeforeReport[] = "open 102\nopen 139\n--- dump 1012\n";
constexpr char kAfterReport[] = "---\nclose 139\nhelp: VIDPRENG.HLP HELP_QUIT 0\nclose 102\n";

bool Updating() {
  return getenv("VIDPROBE_UPDATE_GOLDEN") != nullptr;
}

class BenchmarkReport : public ::testing::Test {
 protected:
  // The reports are the English ones, however the suite is started.
  void SetUp() override { setenv("VIDPROBE_LANG", "en", 1); }
  void TearDown() override { unsetenv("VIDPROBE_ADAPTER"); }

  void UseModelledProfile(const std::string& name) { testsupport::UseModelledProfile(root_, name); }

  // Runs the benchmark over all types and gives the result window's text ("" after a failure).
  std::string RunAllTypes() {
    ProgramResult result =
        testsupport::RunProgram({VIDPROBE_COMMAND, "--headless", "--script", "-"}, kAllTypesScript);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& out = result.out;
    const bool framed = out.size() >= sizeof(kBeforeReport) + sizeof(kAfterReport) - 2 &&
                        out.starts_with(kBeforeReport) && out.ends_with(kAfterReport);
    EXPECT_TRUE(framed) << out;
    if (!framed) return "";
    const size_t from = sizeof(kBeforeReport) - 1;
    return out.substr(from, out.size() - from - (sizeof(kAfterReport) - 1));
  }

  // Compares a report with its golden file (or writes it there, unless the run failed).
  void ExpectGolden(const std::string& report, const std::string& file) {
    const std::string path = kGoldenDir + "/" + file;
    if (Updating()) {
      if (!report.empty()) testsupport::WriteFile(path, report);
      return;
    }
    EXPECT_EQ(report, testsupport::ReadFile(path)) << "differs from " << path;
  }

  testsupport::TempMachineRoot root_;
};

TEST_F(BenchmarkReport, BoardMakersAdapterWithItsFilterModes) {
  ASSERT_NO_FATAL_FAILURE(UseModelledProfile("TAVO"));
  ExpectGolden(RunAllTypes(), "benchmark_tavo.txt");
}

// The cheap runs are made twice on the same machine: the second starts with what the first left
// behind (the dialogs' window positions in the registry) and must print the same.
TEST_F(BenchmarkReport, GenericAdapterWithoutTheBoardDriver) {
  ASSERT_NO_FATAL_FAILURE(UseModelledProfile("GENERIC"));
  const std::string first = RunAllTypes();
  ExpectGolden(first, "benchmark_generic.txt");
  EXPECT_EQ(RunAllTypes(), first) << "a second run printed another report";
}

TEST_F(BenchmarkReport, PaletteDisplay) {
  ASSERT_NO_FATAL_FAILURE(UseModelledProfile("PAL8"));
  const std::string first = RunAllTypes();
  ExpectGolden(first, "benchmark_pal8.txt");
  EXPECT_EQ(RunAllTypes(), first) << "a second run printed another report";
}

// docs/benchmark.md quotes the golden files: a marker
//   <!-- golden report FILE lines FIRST-LAST -->
// is followed by a fenced block that holds exactly those lines of tests/e2e/golden/FILE.
TEST(BenchmarkReportDocumentation, QuotesTheGoldenFiles) {
  std::vector<std::string> page = testsupport::SplitLines(testsupport::ReadFile(kDocPage));
  static const std::regex kMarker(R"(<!-- golden report (\S+) lines (\d+)-(\d+) -->)");
  int quotes = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(page[i], match, kMarker)) continue;
    ++quotes;
    const std::string file = match[1];
    const size_t first = std::stoul(match[2]);
    const size_t last = std::stoul(match[3]);
    SCOPED_TRACE("docs/benchmark.md line " + std::to_string(i + 1) + ": " + file);
    const std::vector<std::string> golden =
        testsupport::SplitLines(testsupport::ReadFile(kGoldenDir + "/" + file));
    ASSERT_TRUE(first >= 1 && first <= last && last <= golden.size())
        << "lines " << first << "-" << last << " of " << golden.size();
    const std::vector<std::string> quoted(golden.begin() + static_cast<long>(first) - 1,
                                          golden.begin() + static_cast<long>(last));
    // The fence on the next line, the quote, the closing fence.
    ASSERT_LT(i + 1, page.size());
    ASSERT_EQ(page[i + 1], "```text");
    size_t close = i + 2;
    while (close < page.size() && page[close] != "```") ++close;
    ASSERT_LT(close, page.size()) << "the quote has no closing fence";
    if (Updating()) {
      page.erase(page.begin() + static_cast<long>(i) + 2, page.begin() + static_cast<long>(close));
      page.insert(page.begin() + static_cast<long>(i) + 2, quoted.begin(), quoted.end());
      continue;
    }
    std::string shown, expected;
    for (size_t k = i + 2; k < close; ++k) shown += page[k] + "\n";
    for (const std::string& line : quoted) expected += line + "\n";
    EXPECT_EQ(shown, expected);
  }
  EXPECT_GT(quotes, 0) << "no quote of a golden report in docs/benchmark.md";
  if (Updating()) {
    std::string text;
    for (const std::string& line : page) text += line + "\n";
    testsupport::WriteFile(kDocPage, text);
  }
}

}  // namespace
