// The full check report's files: what one run found, as the text report (report.txt), the
// measurements as JSON (results.json, its fields in docs/full-report.md) and CSV (results.csv),
// and the chart of frames per second (fps.svg); and the writing of the set into its directory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/measurement.h"
#include "platform/ui/chart.h"
#include "platform/ui/ui.h"

namespace app {

// What one run of the full check found. Texts are the program's single-byte texts; the files
// are UTF-8.
struct CheckRun {
  std::string version;   // the program's version, "2.0.0.0"
  std::string language;  // "en" or "de"
  std::string started;   // UTC, ISO 8601: "2026-12-13T10:15:02Z"
  std::string finished;
  std::string machineRoot;
  ui::ScreenInfo screen;
  std::string directDraw;  // which DirectDraw was found, in the report's words
  bool interrupted = false;

  struct Check {
    bool ran = false;
    bool passed = false;
    std::string text;  // the result window's text, CR LF line ends
  };
  Check installation, capabilities, benchmark, analysis;

  struct SurfaceType {
    std::string name;
    std::string description;
  };
  std::vector<SurfaceType> types;  // the types the display driver can create

  std::vector<engine::Measurement> measurements;

  struct Recommendation {
    std::string typeName;
    std::string description;
    int32_t mode = 0;
    int width = 0, height = 0;
    int32_t score = 0;  // frames a second x the type's weight
  };
  std::optional<Recommendation> recommendation;

  std::vector<std::string> messages;  // message boxes the run showed: "CAPTION: TEXT"

  // Every check ran to its end.
  bool Complete() const;
  // Complete, and every check passed.
  bool Passed() const;
};

// The names of the files of a report.
inline constexpr char kReportText[] = "report.txt";
inline constexpr char kResultsJson[] = "results.json";
inline constexpr char kResultsCsv[] = "results.csv";
inline constexpr char kFpsChart[] = "fps.svg";

// The four result texts one after the other, an empty line between two, and a closing line when
// the run was incomplete; UTF-8 with the program's CR LF line ends.
std::string ReportText(const CheckRun& run);
std::string ResultsJson(const CheckRun& run);
// One row per measurement and a last row for the recommendation, CR LF line ends (RFC 4180).
std::string ResultsCsv(const CheckRun& run);
// Frames per second (not cut at the display's refresh) of the benchmark's plain draws without a
// filter: a group per test mode, a bar per surface type.
ui::BarChart FpsChart(const CheckRun& run);

// The milliseconds as the report shows them ("%3.2f"), as a number.
double ShownMilliseconds(double milliseconds);

// Draws a chart as an SVG document; false when it cannot.
using ChartDrawer = std::function<bool(const ui::BarChart& chart, std::string* svg)>;

// Writes the four files into directory (which exists), replacing those of an earlier report only
// when all four are written: a failure leaves the earlier set as it was. False with *error.
bool WriteReportFiles(const std::string& directory, const CheckRun& run,
                      const ChartDrawer& drawChart, std::string* error);

}  // namespace app
