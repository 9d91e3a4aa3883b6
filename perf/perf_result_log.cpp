// The result log's cost per appended line, at 1,000 and at 20,000 lines in the log, against a
// naive append that copies the whole text each time (what the original edit box did). The
// counters per_append_ns at both sizes, and growth = cost at 20,000 / cost at 1,000, are what
// to read: the log's growth stays near 1, the naive one grows with the text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "report/result_log.h"

namespace {

constexpr char kLine[] = "  640 x 480:   12.34 ms/frame,  81.0 frames/s (overlapped: 11.9 ms)";
constexpr int kMeasured = 200;  // appends timed at each size

// Mean cost of one append, by benchmark and size, for the summary after the run.
std::map<std::pair<std::string, int>, double>& Results() {
  static std::map<std::pair<std::string, int>, double> results;
  return results;
}

using Clock = std::chrono::steady_clock;

void Record(benchmark::State& state, const char* name, int lines, double totalNs) {
  double perAppend = totalNs / (static_cast<double>(state.iterations()) * kMeasured);
  state.counters["per_append_ns"] = perAppend;
  Results()[{name, lines}] = perAppend;
}

ui::DialogTemplate LogTemplate() {
  ui::DialogTemplate t;
  t.name = "LOG";
  t.controls.push_back({1012, ui::ControlKind::Edit, "", 0, 0, 300, 200, ui::kMultiline});
  return t;
}

// Appends through the result log to a box already holding `lines` lines.
void BM_ResultLogAppend(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  ui::Dialog dialog(LogTemplate());
  double totalNs = 0;
  for (auto _ : state) {
    ui::EditBox box(dialog, LogTemplate().controls[0]);
    for (int i = 0; i < lines; ++i) report::AppendLogText(&box, kLine, 1);
    auto start = Clock::now();
    for (int i = 0; i < kMeasured; ++i) report::AppendLogText(&box, kLine, 1);
    auto elapsed = Clock::now() - start;
    benchmark::DoNotOptimize(box.size());
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    totalNs += std::chrono::duration<double, std::nano>(elapsed).count();
  }
  Record(state, "result log", lines, totalNs);
}

// The reference: each append builds the whole new text from a copy of the old one.
void BM_NaiveCopyAppend(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  double totalNs = 0;
  for (auto _ : state) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(kLine) + "\r\n";
    auto start = Clock::now();
    for (int i = 0; i < kMeasured; ++i) {
      std::string next;
      next.reserve(text.size() + sizeof(kLine) + 2);
      next = text;
      next += kLine;
      next += "\r\n";
      text = next;  // copied back, as the box took the whole text again
    }
    auto elapsed = Clock::now() - start;
    benchmark::DoNotOptimize(text.size());
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    totalNs += std::chrono::duration<double, std::nano>(elapsed).count();
  }
  Record(state, "naive copy", lines, totalNs);
}

BENCHMARK(BM_ResultLogAppend)
    ->Arg(1000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveCopyAppend)
    ->Arg(1000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Growth of the cost per append from 1,000 to 20,000 lines in the log.
  for (const char* name : {"result log", "naive copy"}) {
    auto small = Results().find({name, 1000});
    auto large = Results().find({name, 20000});
    if (small == Results().end() || large == Results().end() || small->second <= 0) continue;
    std::printf(
        "%-10s per append: %10.0f ns at 1,000 lines, %10.0f ns at 20,000 lines, growth %.2fx\n",
        name, small->second, large->second, large->second / small->second);
  }
  return 0;
}
