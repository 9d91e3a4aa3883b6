/*
 * Turns a CheckRun into a report set: a text report, a JSON results document, a CSV of the
 * measurements and a frames-per-second bar chart drawn as SVG. Each measurement goes through
 * MeasurementJson, and the CSV rows are built from that same JSON object, so both data files carry
 * the same values, with kCsvColumns fixing the column order and nulls becoming empty fields.
 * Figures are rounded by printing and reading back, so the files match what a text shows.
 * WriteReportFiles draws the chart first and writes nothing if that fails, then clears leftover
 * temporaries and replaces the four files as one set.
 */
#include "app/report_files.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/timed_draw.h"
#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/string_ids.h"
#include "platform/strings.h"

namespace app {
namespace {

using Json = nlohmann::ordered_json;

// Texts are held in the ANSI code page and converted here for the files.
std::string Utf8(std::string_view text) {
  return platform::AnsiToUtf8(text);
}

// A number as printf writes it with a fixed number of decimals, read back: the figure a text
// shows, so that the data files say the same.
double Rounded(double value, int decimals) {
  // For example, Rounded(16.6666, 2) prints "16.67" and reads back 16.67.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return std::strtod(text, nullptr);
}

const char* CheckName(engine::Measurement::Check check) {
  // Anything but the benchmark is named "analysis".
  return check == engine::Measurement::Check::kBenchmark ? "benchmark" : "analysis";
}

const char* VariantName(int variant) {
  // Any variant other than overlapped is named "plain".
  return variant == engine::kOverlappedDraw ? "overlapped" : "plain";
}

const char* FilterName(int filter) {
  switch (filter) {
    case engine::kFilterX:
      return "x";
    case engine::kFilterY:
      return "y";
    case engine::kFilterXY:
      return "xy";
    default:
      // Every value not listed above gives "none".
      return "none";
  }
}

const char* StatusName(engine::MeasurementStatus status) {
  switch (status) {
    case engine::MeasurementStatus::kMeasured:
      return "measured";
    case engine::MeasurementStatus::kFailed:
      return "failed";
    case engine::MeasurementStatus::kSkipped:
      // kSkipped and any value outside the enum both reach the return after the switch.
      break;
  }
  return "skipped";
}

// The same "W x H" form as the test mode list.
std::string ModeLabel(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Every measurement object carries the same keys, with null where no value applies; CsvRow looks
// them up by name.
Json MeasurementJson(const engine::Measurement& m) {
  Json j;
  j["check"] = CheckName(m.check);
  j["type"] = Utf8(m.typeName);
  j["description"] = Utf8(m.description);
  // A mode of 0 or less means the measurement has no test mode.
  if (m.mode > 0) {
    j["mode"] = m.mode;
    j["width"] = m.width;
    j["height"] = m.height;
  } else {
    j["mode"] = j["width"] = j["height"] = nullptr;
  }
  j["variant"] = VariantName(m.variant);
  j["filter"] = FilterName(m.filter);
  j["status"] = StatusName(m.status);
  if (m.status == engine::MeasurementStatus::kMeasured) {
    const engine::DrawFigures& f = m.figures;
    // Milliseconds are rounded to 2 decimals and the uncapped rate to 1, the figures a text shows.
    j["ms_per_frame"] = ShownMilliseconds(f.milliseconds);
    j["frames_per_second"] = f.framesPerSecond;
    j["frames_per_second_at_least"] = f.atLeast;
    j["frames_per_second_uncapped"] = Rounded(f.measuredRate, 1);
    j["cpu_percent_at_25_fps"] = f.cpuShareAt25;
    j["cpu_percent_at_30_fps"] = f.cpuShareAt30;
  } else {
    // A failed or skipped measurement has all six figure keys set to null.
    for (const char* key :
         {"ms_per_frame", "frames_per_second", "frames_per_second_at_least",
          "frames_per_second_uncapped", "cpu_percent_at_25_fps", "cpu_percent_at_30_fps"})
      j[key] = nullptr;
  }
  // result and message are written for every status.
  j["result"] = m.code;
  j["message"] = Utf8(m.message);
  return j;
}

Json CheckJson(const CheckRun::Check& check) {
  return Json{{"ran", check.ran}, {"passed", check.passed}};
}

// A CSV field: quoted when it holds a separator, a quote or a line break (quotes doubled).
std::string CsvField(const std::string& text) {
  // For example a,"b" becomes "a,""b""".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The JSON value as a CSV field: strings as they are, null as an empty field.
std::string CsvValue(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return CsvField(value.get<std::string>());
  // Numbers and booleans are written by dump, so true gives true and 12.5 gives 12.5.
  return value.dump();
}

// The names equal the keys of MeasurementJson; the recommendation row fills only some of them.
constexpr const char* kCsvColumns[] = {"check",
                                       "type",
                                       "description",
                                       "mode",
                                       "width",
                                       "height",
                                       "variant",
                                       "filter",
                                       "status",
                                       "ms_per_frame",
                                       "frames_per_second",
                                       "frames_per_second_at_least",
                                       "frames_per_second_uncapped",
                                       "cpu_percent_at_25_fps",
                                       "cpu_percent_at_30_fps",
                                       "result",
                                       "message"};

std::string CsvRow(const Json& row) {
  std::string line;
  for (const char* column : kCsvColumns) {
    if (!line.empty()) line += ',';
    // A missing key gives an empty field; score is not a column, so the recommendation's CSV row
    // carries no score.
    line += row.contains(column) ? CsvValue(row[column]) : std::string();
  }
  // Rows end in CR LF, like the header line.
  return line + "\r\n";
}

Json RecommendationJson(const CheckRun& run) {
  // No recommendation gives a JSON null.
  if (!run.recommendation) return nullptr;
  const CheckRun::Recommendation& r = *run.recommendation;
  return Json{{"type", Utf8(r.typeName)}, {"description", Utf8(r.description)},
              {"mode", r.mode},           {"width", r.width},
              {"height", r.height},       {"score", r.score}};
}

// The text without the line breaks it ends with.
std::string_view WithoutTrailingBreaks(std::string_view text) {
  while (text.ends_with("\r\n")) text.remove_suffix(2);
  return text;
}

}  // namespace

// Complete needs all four checks to have run and no interruption.
bool CheckRun::Complete() const {
  return !interrupted && installation.ran && capabilities.ran && benchmark.ran && analysis.ran;
}

// A passed run is always a complete one.
bool CheckRun::Passed() const {
  return Complete() && installation.passed && capabilities.passed && benchmark.passed &&
         analysis.passed;
}

// For example 16.6666 ms is shown and stored as 16.67.
double ShownMilliseconds(double milliseconds) {
  return Rounded(milliseconds, 2);
}

// Joins the four checks' texts in fixed order, leaving a check out only when it neither ran nor
// has text. Each block loses its trailing CR LF pairs and gets one back, and a CR LF between
// blocks leaves an empty line between them. An incomplete run ends with the loaded note of up to
// 200 characters, and the whole text is converted to UTF-8 at the end.
std::string ReportText(const CheckRun& run) {
  std::string text;
  for (const CheckRun::Check* check :
       {&run.installation, &run.capabilities, &run.benchmark, &run.analysis}) {
    if (!check->ran && check->text.empty()) continue;
    if (!text.empty()) text += "\r\n";
    text += WithoutTrailingBreaks(check->text);
    text += "\r\n";
  }
  if (!run.Complete()) {
    if (!text.empty()) text += "\r\n";
    text += platform::resources::LoadString(strings::kReportIncomplete, 200) + "\r\n";
  }
  return Utf8(text);
}

std::string ResultsJson(const CheckRun& run) {
  Json j;
  j["format"] = "vidprobe-report";
  j["format_version"] = 1;
  j["program"] = Json{{"name", "Vidprobe"}, {"version", run.version}};
  j["language"] = run.language;
  j["started"] = run.started;
  j["finished"] = run.finished;
  j["complete"] = run.Complete();
  j["interrupted"] = run.interrupted;
  j["passed"] = run.Passed();
  j["machine"] = Json{{"root", Utf8(run.machineRoot)},
                      {"directdraw", Utf8(run.directDraw)},
                      {"screen",
                       {{"width", run.screen.width},
                        {"height", run.screen.height},
                        {"bits_per_pixel", run.screen.bitsPerPixel}}}};
  Json types = Json::array();
  for (const CheckRun::SurfaceType& type : run.types)
    types.push_back({{"type", Utf8(type.name)}, {"description", Utf8(type.description)}});
  Json checks;
  checks["installation"] = CheckJson(run.installation);
  checks["capabilities"] = CheckJson(run.capabilities);
  // The type list is added after CheckJson, so the capabilities object holds ran, passed and
  // types.
  checks["capabilities"]["types"] = types;
  checks["benchmark"] = CheckJson(run.benchmark);
  checks["analysis"] = CheckJson(run.analysis);
  j["checks"] = checks;
  Json measurements = Json::array();
  for (const engine::Measurement& m : run.measurements) measurements.push_back(MeasurementJson(m));
  j["measurements"] = measurements;
  j["recommendation"] = RecommendationJson(run);
  Json messages = Json::array();
  for (const std::string& message : run.messages) messages.push_back(Utf8(message));
  j["messages"] = messages;
  // Indented by 2 and ended by a newline.
  return j.dump(2) + "\n";
}

std::string ResultsCsv(const CheckRun& run) {
  std::string csv;
  // A comma goes before every column name but the first.
  for (const char* column : kCsvColumns) csv += std::string(csv.empty() ? "" : ",") + column;
  csv += "\r\n";
  for (const engine::Measurement& m : run.measurements) csv += CsvRow(MeasurementJson(m));
  // The recommendation, when there is one, becomes the last row, with "recommendation" as its
  // check.
  if (run.recommendation) {
    Json row = RecommendationJson(run);
    row["check"] = "recommendation";
    csv += CsvRow(row);
  }
  return csv;
}

// Uses only benchmark measurements that have a test mode. Columns are the distinct modes in
// ascending number, series are the types in the order first measured, and each value is the
// rounded uncapped rate of the plain, unfiltered measurement, or -1 where there is none. For
// example, modes 3 and 1 give column 0 to mode 1 and column 1 to mode 3.
ui::BarChart FpsChart(const CheckRun& run) {
  ui::BarChart chart;
  chart.title = "Vidprobe benchmark: frames per second (plain draw, no filter)";
  chart.valueLabel = "frames per second";
  // The surface analysis's marks: 30 frames a second is good, 60 (the refresh) very good.
  chart.references = {{60, "60 frames/s: very good (the display's refresh)"},
                      {30, "30 frames/s: good"}};
  // Test modes in the order of their numbers, types in the order they were measured.
  std::map<int32_t, size_t> modes;
  std::vector<std::string> typeOrder;
  std::map<std::string, std::string> descriptions;
  for (const engine::Measurement& m : run.measurements) {
    if (m.check != engine::Measurement::Check::kBenchmark || m.mode <= 0) continue;
    if (!modes.count(m.mode)) modes[m.mode] = 0;
    if (!descriptions.count(m.typeName)) {
      typeOrder.push_back(m.typeName);
      descriptions[m.typeName] = m.description;
    }
  }
  size_t column = 0;
  // The map iterates in key order, so the column indexes follow the mode numbers.
  for (auto& [mode, index] : modes) index = column++;
  chart.categories.resize(modes.size());
  for (const engine::Measurement& m : run.measurements)
    if (m.check == engine::Measurement::Check::kBenchmark && m.mode > 0)
      chart.categories[modes[m.mode]] = ModeLabel(m.width, m.height);
  for (const std::string& type : typeOrder) {
    ui::BarChart::Series series;
    series.name = Utf8(descriptions[type]);
    series.values.assign(modes.size(), -1);
    for (const engine::Measurement& m : run.measurements) {
      if (m.check != engine::Measurement::Check::kBenchmark || m.typeName != type || m.mode <= 0 ||
          m.status != engine::MeasurementStatus::kMeasured || m.variant != engine::kPlainDraw ||
          m.filter != engine::kNoFilter)
        continue;
      // When more than one measurement matches, the last one's value stays.
      series.values[modes[m.mode]] = Rounded(m.figures.measuredRate, 1);
    }
    chart.series.push_back(std::move(series));
  }
  return chart;
}

// Fails with nothing written when there is no drawer or it cannot draw; otherwise any write
// failure is reported by ReplaceFileSet through error.
bool WriteReportFiles(const std::string& directory, const CheckRun& run,
                      const ChartDrawer& drawChart, std::string* error) {
  std::string svg;
  if (!drawChart || !drawChart(FpsChart(run), &svg)) {
    *error = "cannot draw the chart " + std::string(kFpsChart);
    return false;
  }
  // All contents are built in memory before any file is touched.
  const std::string text = ReportText(run);
  const std::string json = ResultsJson(run);
  const std::string csv = ResultsCsv(run);
  // "out" becomes "out/", and "out/" stays as it is.
  const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
  // The data files last: while the set is being replaced, a reader that finds new data files
  // finds the new text beside them.
  const platform::FileContent files[] = {{prefix + kReportText, text},
                                         {prefix + kFpsChart, svg},
                                         {prefix + kResultsCsv, csv},
                                         {prefix + kResultsJson, json}};
  // A run killed while writing left its temporary files beside the report: they go now.
  for (const platform::FileContent& file : files) platform::RemoveStaleTemporaries(file.path);
  return platform::ReplaceFileSet(files, error);
}

}  // namespace app
