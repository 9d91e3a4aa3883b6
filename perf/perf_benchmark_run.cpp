// The benchmark's own work against what it measures, and the loading of a test picture against
// the bare work it stands for. Figures, each against a reference measured in the same run:
//   AllTypes     - a full run over every surface type of the delivered configuration on the
//                  board maker's adapter with real timing, as the unattended program makes it
//                  (main dialog, Benchmark dialog, its start button) at 100 frames a measurement;
//                  and the same on the generic adapter, whose draws are far cheaper (no filters).
//                  "outside_share" is the part of the run spent outside the timed intervals
//                  (creating surfaces, loading and scaling pictures, writing the report,
//                  painting the test windows): (run - sum of the intervals) / run. The run lasts
//                  from the Benchmark dialog's "open" line to the result window's dump; the
//                  intervals are the stretches between the two tick readings of each
//                  measurement, in wall time, recorded by a wrapper of the display device that
//                  serves the tick counter from the monotonic clock the platform reads with real
//                  timing (the only way a device sees the readings). Every reading in the run
//                  must be one of a measurement's pair, or the figure is refused.
//   LoadPicture  - engine::LoadTestPicture of a primary type's picture, scaled to the test mode,
//                  against reading the same file plus one plain copy of the scaled picture's
//                  bytes: "vs_reference".
// With VIDPROBE_PERF_BRIEF set (the quick pass with the tests) a measurement draws 2 frames.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "common/config_file.h"
#include "common/settings.h"
#include "ddraw/adapter.h"
#include "engine/surface_types.h"
#include "engine/test_pictures.h"
#include "engine/test_surfaces.h"
#include "platform/display.h"
#include "platform/display/device.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "platform/ui/headless.h"
#include "platform/ui/script.h"
#include "support/recording_clock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Brief() {
  return getenv("VIDPROBE_PERF_BRIEF") != nullptr;
}

// --- The tick counter, served and recorded -------------------------------------------------

// --- The program's output, line by line with the time each line was complete ---------------

class TimedLines : public std::streambuf {
 public:
  struct Line {
    std::string text;
    Clock::time_point at;
  };
  const std::vector<Line>& lines() const { return lines_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
      lines_.push_back({current_, Clock::now()});
      current_.clear();
    } else {
      current_.push_back(static_cast<char>(c));
    }
    return c;
  }

 private:
  std::string current_;
  std::vector<Line> lines_;
};

// --- The machine ------------------------------------------------------------------------------

// A machine root of its own, provisioned from the program directory's template (its SYSTEM.INI
// runs the board maker's profile), with its registry; the settings point at the delivered
// configuration file (a copy) and test pictures.
class Machine {
 public:
  Machine() {
    char pattern[] = "/tmp/vidprobe-perf-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("VIDPROBE_ROOT", (root_ / "machine").c_str(), 1);
    unsetenv("VIDPROBE_ADAPTER");
    static const VidprobeDisplayDevice device = perfsupport::RecordingDevice();
    platform::SetDisplayDevice(&device);
    const std::string program = VIDPROBE_PROGRAM_DIR;
    ok_ = platform::ProvisionMachineRoot(platform::MachineRoot(), program + "/machine").ok &&
          platform::registry::CreateDatabase() == platform::registry::kErrorSuccess;
    fs::copy_file(program + "/VIDPROBE.INI", root_ / "VIDPROBE.INI");
    namespace res = platform::resources;
    common::InitSettingsKey(res::LoadString(strings::kCompanyName, 80),
                            res::LoadString(strings::kProductName, 80),
                            res::LoadString(strings::kVersionName, 80));
    common::SetSettingString(common::settings::kRoot, common::settings::kIniFile,
                             (root_ / "VIDPROBE.INI").string());
    common::SetSettingString(common::settings::kOptions, common::settings::kTestFilePath,
                             program + "/PICTURES");
    if (Brief())
      common::SetSettingInt(common::settings::kBenchmark, common::settings::kNumberOfTestDraws, 2);
  }
  ~Machine() {
    platform::registry::CloseDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  bool ok() const { return ok_; }

 private:
  fs::path root_;
  bool ok_ = false;
};

// --- AllTypes ---------------------------------------------------------------------------------

struct RunFigures {
  std::string screen;         // the report's screen line
  double run = 0, timed = 0;  // seconds
  int measurements = 0;
  size_t readings = 0;
  std::string error;
};

// profile: the adapter profile to run, or empty for the one SYSTEM.INI names (TAVO.INI).
RunFigures RunAllTypes(const std::string& profile) {
  RunFigures f;
  if (profile.empty()) {
    unsetenv("VIDPROBE_ADAPTER");
  } else {
    setenv("VIDPROBE_ADAPTER", profile.c_str(), 1);
  }
  TimedLines lines;
  std::ostream out(&lines);
  std::ostringstream err;
  ui::HeadlessBackend backend(out, err);
  std::vector<ui::script::Action> actions;
  ui::script::ParseError parseError;
  ui::script::ParseScript("click 1001\nclick 1011\ndump 1012\nclick 2\nclick 2\n", &actions,
                          &parseError);
  backend.SetScript(std::move(actions));
  platform::DisplayMode mode;
  if (platform::GetDisplayMode(&mode))
    backend.SetScreen({mode.width, mode.height, mode.bitsPerPixel});
  perfsupport::StartRecording();
  if (backend.Run([] { app::RunInstance(""); }) != 0) {
    f.error = "the script failed: " + err.str();
    return f;
  }

  Clock::time_point begin{}, end{};
  bool inDump = false;
  for (const TimedLines::Line& line : lines.lines()) {
    if (line.text == "open 139") begin = line.at;
    if (line.text == "--- dump 1012") {
      end = line.at;
      inDump = true;
    } else if (line.text == "---") {
      inDump = false;
    } else if (inDump && line.text.find(" msec, ") != std::string::npos) {
      ++f.measurements;
    } else if (inDump && line.text.starts_with("Screen resolution: ")) {
      f.screen = line.text;
    }
  }
  if (begin == Clock::time_point{} || end == Clock::time_point{}) {
    f.error = "the run's lines are missing";
    return f;
  }
  f.run = std::chrono::duration<double>(end - begin).count();
  std::vector<Clock::time_point> inRun;
  for (const perfsupport::ClockReading& reading : perfsupport::StopRecording())
    if (reading.at >= begin && reading.at <= end) inRun.push_back(reading.at);
  f.readings = inRun.size();
  if (f.measurements == 0 || inRun.size() != 2 * static_cast<size_t>(f.measurements)) {
    f.error = std::to_string(inRun.size()) + " tick readings for " +
              std::to_string(f.measurements) + " measurements";
    return f;
  }
  for (size_t i = 0; i < inRun.size(); i += 2)
    f.timed += std::chrono::duration<double>(inRun[i + 1] - inRun[i]).count();
  return f;
}

std::map<std::string, RunFigures>& AllTypesResults() {
  static std::map<std::string, RunFigures> results;
  return results;
}

void BenchAllTypes(benchmark::State& state, const std::string& profile) {
  RunFigures f;
  for (auto _ : state) {
    f = RunAllTypes(profile);
    state.SetIterationTime(f.run);
  }
  AllTypesResults()[profile.empty() ? "TAVO" : profile] = f;
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  state.counters["outside_share"] = (f.run - f.timed) / f.run;
  state.counters["run_s"] = f.run;
  state.counters["timed_s"] = f.timed;
  state.counters["measurements"] = f.measurements;
}

// --- LoadPicture ------------------------------------------------------------------------------

struct Picture {
  const char* type;
  const char* file;
  int width, height;
};
const Picture kPictures[] = {
    {"PRI_PAL8", "PAL8.DAT", 640, 480},
    {"PRI_PAL8", "PAL8.DAT", 1024, 768},
    {"PRI_5R6G5B", "RGB565.DAT", 640, 480},
    {"PRI_5R6G5B", "RGB565.DAT", 1024, 768},
};

struct LoadFigures {
  double load = 0, reference = 0;  // medians, microseconds
};
std::map<std::string, LoadFigures>& LoadResults() {
  static std::map<std::string, LoadFigures> results;
  return results;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void BenchLoadPicture(benchmark::State& state, const Picture& picture) {
  ddraw::DDSURFACEDESC desc{};
  if (!engine::ParseSurfaceTypeGrammar(picture.type, false, &desc)) {
    state.SkipWithError("unknown type");
    return;
  }
  const std::string path = std::string(VIDPROBE_PROGRAM_DIR) + "/PICTURES/" + picture.file;
  const size_t pixelBytes =
      static_cast<size_t>(engine::PixelFormatBitDepth(desc.ddpfPixelFormat)) / 8;
  const size_t scaledBytes = static_cast<size_t>(picture.width) * picture.height * pixelBytes;
  // The test buffer as a test mode has it: the scaled picture's size.
  engine::TestDrawContext context;
  context.testBufferBytes = scaledBytes;
  context.testBuffer.reset(new uint8_t[scaledBytes]);
  context.testBufferPointer = context.testBuffer.get();
  context.destRect = {0, 0, picture.width, picture.height};
  std::unique_ptr<uint8_t[]> copy(new uint8_t[scaledBytes]);
  std::vector<char> fileBytes(engine::TestPictureBytes(desc));

  std::vector<double> loads, references;
  bool ok = true;
  for (auto _ : state) {
    auto start = Clock::now();
    ok = engine::LoadTestPicture(desc, context, path) == 0 && ok;
    const double load = Microseconds(Clock::now() - start);
    benchmark::DoNotOptimize(context.testBufferPointer[scaledBytes - 1]);

    start = Clock::now();
    {
      std::ifstream in(path, std::ios::binary);
      in.read(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
      ok = in.gcount() == static_cast<std::streamsize>(fileBytes.size()) && ok;
    }
    std::memcpy(copy.get(), context.testBufferPointer, scaledBytes);
    benchmark::DoNotOptimize(copy[scaledBytes - 1]);
    benchmark::DoNotOptimize(fileBytes[fileBytes.size() - 1]);
    const double reference = Microseconds(Clock::now() - start);

    state.SetIterationTime(load / 1e6);
    loads.push_back(load);
    references.push_back(reference);
  }
  if (!ok) {
    state.SkipWithError("the picture did not load");
    return;
  }
  LoadFigures& f = LoadResults()[std::string(picture.type) + " " + std::to_string(picture.width) +
                                 "x" + std::to_string(picture.height)];
  f.load = Median(loads);
  f.reference = Median(references);
  state.counters["vs_reference"] = f.load / f.reference;
}

void Register() {
  // The board maker's adapter, the machine's default; and for comparison the generic one, whose
  // draws have no filter modes and cost far less.
  for (const char* profile : {"", "GENERIC"}) {
    const std::string name =
        std::string("AllTypes/") + (*profile != 0 ? profile : "TAVO") + "/real";
    benchmark::RegisterBenchmark(name.c_str(), BenchAllTypes, std::string(profile))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  for (const Picture& picture : kPictures) {
    const std::string name = std::string("LoadPicture/") + picture.type + "/" +
                             std::to_string(picture.width) + "x" + std::to_string(picture.height);
    benchmark::RegisterBenchmark(name.c_str(), BenchLoadPicture, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The report's lines are counted in English.
  setenv("VIDPROBE_LANG", "en", 1);
  Machine machine;
  if (!machine.ok()) {
    std::fprintf(stderr, "perf_benchmark_run: cannot set up the machine root\n");
    return 1;
  }
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n");
  for (const auto& [profile, run] : AllTypesResults()) {
    if (run.run <= 0 || !run.error.empty()) continue;
    std::printf(
        "All types, %s (%s), real timing: run %.2f s, timed intervals %.2f s (%d measurements), "
        "outside %.2f s = %.1f %% of the run\n",
        profile.c_str(), run.screen.c_str(), run.run, run.timed, run.measurements,
        run.run - run.timed, 100.0 * (run.run - run.timed) / run.run);
  }
  std::printf("\n%-11s %-9s %10s %12s %12s\n", "type", "size", "load us", "reference us",
              "load vs ref");
  for (const Picture& picture : kPictures) {
    const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
    auto found = LoadResults().find(std::string(picture.type) + " " + size);
    if (found == LoadResults().end()) continue;
    const LoadFigures& f = found->second;
    std::printf("%-11s %-9s %10.1f %12.1f %11.2fx\n", picture.type, size.c_str(), f.load,
                f.reference, f.reference > 0 ? f.load / f.reference : 0);
  }
  return 0;
}
