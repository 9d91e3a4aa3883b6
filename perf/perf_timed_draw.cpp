// The timed draw on the board maker's adapter with real timing: each kind of surface (off-screen,
// overlay, primary) at 352 x 288 and 1024 x 768, against references measured in the same run:
//   bare     - the operation the timed loop repeats, repeated as often on its own: the Blt onto
//              the clipped primary, the UpdateOverlay, the row copy into the locked primary;
//   headless - (for the mirrored run) the frame time TimedTestDraw itself reports without a
//              mirror of the test screen.
// "loop vs bare" is the timed loop's wall time over the bare operations' (the loop adds only the
// one-pixel move and one key-state query a frame); "mirror vs headless" the frame time reported
// with the Qt mirror of the test window shown (offscreen platform) over the one reported without.
// Each iteration measures the candidates one after the other, so they see the same load; the
// summary after the run gives their medians.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ddraw/adapter.h"
#include "engine/surface_catalogue.h"
#include "engine/test_engine.h"
#include "engine/test_surfaces.h"
#include "engine/timed_draw.h"
#include "platform/display/device.h"
#include "platform/ui/qt/screen_mirror.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ddraw;

// Frames a run: enough for the loop to last about 20 ms, so that what TimedTestDraw does once a
// run (loading the picture into the surface, showing the test window) weighs nothing.
constexpr int kMinimumFrames = 100;
constexpr double kRunMicroseconds = 20000;

struct Kind {
  const char* type;
};
const Kind kKinds[] = {{"OFF_5R6G5B"}, {"OVL_YUY2"}, {"PRI_5R6G5B"}};
struct Size {
  const char* name;
  int width, height;
};
const Size kSizes[] = {{"352x288", 352, 288}, {"1024x768", 1024, 768}};

// A machine of its own with the shipped profiles and DDRAW.DLL, on the board maker's profile.
class Machine {
 public:
  Machine() {
    char pattern[] = "/tmp/vidprobe-perf-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "WINDOWS/SYSTEM");
    for (const auto& entry : fs::directory_iterator(VIDPROBE_ADAPTER_PROFILES))
      fs::copy_file(entry.path(), root_ / "WINDOWS/SYSTEM" / entry.path().filename());
    fs::copy_file(VIDPROBE_DDRAW_MODULE, root_ / "WINDOWS/SYSTEM/DDRAW.DLL");
    std::ofstream(root_ / "WINDOWS/SYSTEM.INI") << "[display]\r\nprofile=TAVO.INI\r\n";
    setenv("VIDPROBE_ROOT", root_.c_str(), 1);
    unsetenv("VIDPROBE_ADAPTER");
    platform::SetDisplayDevice(&adapter::DisplayDevice());
  }
  ~Machine() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

// One kind at one size ready to draw: its surfaces, its test window and buffer.
class Setup {
 public:
  Setup(IDirectDraw* directDraw, const Kind& kind, const Size& size) : directDraw_(directDraw) {
    DDSURFACEDESC desc;
    ok_ = engine::ParseSurfaceTypeName(directDraw, kind.type, &desc) &&
          engine::CreateTestSurfaces(directDraw, desc, &surface_, context_, nullptr) == 0 &&
          engine::InitTestDraw(directDraw, surface_, context_, size.width, size.height) == 0;
    kind_ = ok_ ? engine::SurfaceKind(desc) : 0;
  }
  ~Setup() {
    engine::ExitTestDraw(directDraw_, surface_, context_);
    engine::ReleaseTestSurfaces(directDraw_, &surface_, context_);
  }
  bool ok() const { return ok_; }
  int frames() const { return frames_; }

  // Sets the frames a run so that a run lasts about kRunMicroseconds.
  void Calibrate() {
    frames_ = kMinimumFrames;
    const double frame = Bare() / frames_;
    if (frame > 0)
      frames_ = static_cast<int>(std::clamp(kRunMicroseconds / frame, double{kMinimumFrames}, 2e6));
  }

  // TimedTestDraw: its wall time in microseconds, and the frame time it reports.
  double Timed(double* reported) {
    auto start = Clock::now();
    ok_ =
        engine::TimedTestDraw(0, surface_, context_, frames_, engine::kPlainDraw, reported) == 0 &&
        ok_;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }

  // The operation the loop repeats, as often, on its own (microseconds).
  double Bare() {
    auto start = Clock::now();
    switch (kind_) {
      case DDSCAPS_OFFSCREENPLAIN:
        for (int i = 0; i < frames_; ++i)
          ok_ = context_.primary->Blt(&context_.destRect, surface_, &context_.sourceRect, 0,
                                      nullptr) == DD_OK &&
                ok_;
        break;
      case DDSCAPS_OVERLAY:
        for (int i = 0; i < frames_; ++i)
          ok_ = surface_->UpdateOverlay(&context_.sourceRect, context_.primary, &context_.destRect,
                                        DDOVER_SHOW | DDOVER_KEYDEST, nullptr) == DD_OK &&
                ok_;
        break;
      case DDSCAPS_PRIMARYSURFACE: {
        DDSURFACEDESC locked;
        if (engine::LockSurfaceWait(surface_, &locked) != DD_OK) {
          ok_ = false;
          break;
        }
        for (int i = 0; i < frames_; ++i) engine::DrawTestFrame(surface_, locked, context_);
        surface_->Unlock(nullptr);
        break;
      }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }

 private:
  IDirectDraw* directDraw_;
  IDirectDrawSurface* surface_ = nullptr;
  engine::TestDrawContext context_;
  DWORD kind_ = 0;
  int frames_ = kMinimumFrames;
  bool ok_ = false;
};

struct Figures {
  double loop = 0, bare = 0;          // medians, microseconds a frame
  double headless = 0, mirrored = 0;  // medians of the reported frame times, milliseconds
};
std::map<std::string, Figures>& Results() {
  static std::map<std::string, Figures> results;
  return results;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

IDirectDraw* DirectDraw() {
  static IDirectDraw* directDraw = [] {
    IDirectDraw* object = nullptr;
    if (engine::InitTestEngine(0) == 0) engine::OpenDirectDraw(&object);
    return object;
  }();
  return directDraw;
}

void BenchLoop(benchmark::State& state, const Kind& kind, const Size& size) {
  Setup setup(DirectDraw(), kind, size);
  setup.Calibrate();
  std::vector<double> loops, bares;
  for (auto _ : state) {
    double reported = 0;
    const double run = setup.Timed(&reported);
    state.SetIterationTime(run / 1e6);
    loops.push_back(run / setup.frames());
    bares.push_back(setup.Bare() / setup.frames());
  }
  if (!setup.ok()) {
    // An overlay is not stretched beyond its hardware's limit (2.5 on this board).
    state.SkipWithError("the draw or the reference failed (an overlay beyond its stretch limit)");
    return;
  }
  Figures& f = Results()[std::string(kind.type) + " " + size.name];
  f.loop = Median(loops);
  f.bare = Median(bares);
  state.counters["vs_bare"] = f.loop / f.bare;
}

// The frame times TimedTestDraw reports with the test screen mirrored and without: the mirror
// repaints after the timing, never inside it.
void BenchMirror(benchmark::State& state, const Kind& kind, const Size& size) {
  Setup setup(DirectDraw(), kind, size);
  setup.Calibrate();
  std::vector<double> headless, mirrored;
  for (auto _ : state) {
    double reported = 0;
    setup.Timed(&reported);
    headless.push_back(reported);
    {
      ui::qt::ScreenMirror mirror;
      mirror.Sync(true);
      const double wall = setup.Timed(&reported);
      state.SetIterationTime(wall / 1e6);
      mirrored.push_back(reported);
    }
  }
  if (!setup.ok()) {
    state.SkipWithError("the draw failed");
    return;
  }
  Figures& f = Results()[std::string(kind.type) + " " + size.name];
  f.headless = Median(headless);
  f.mirrored = Median(mirrored);
  if (f.headless > 0) state.counters["mirror_vs_headless"] = f.mirrored / f.headless;
}

void Register() {
  for (const Size& size : kSizes) {
    for (const Kind& kind : kKinds) {
      const std::string name = std::string(kind.type) + "/" + size.name;
      benchmark::RegisterBenchmark(("TimedDraw/" + name).c_str(), BenchLoop, kind, size)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("Mirrored/" + name).c_str(), BenchMirror, kind, size)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The offscreen platform says for every mirror window that it cannot raise it.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtWarningMsg || !message.contains(QLatin1String("does not support raise")))
      std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  QApplication application(argc, argv);
  Machine machine;
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-11s %-9s %10s %10s %12s %12s %12s %10s\n", "type", "size", "loop us", "bare us",
              "loop vs bare", "headless ms", "mirrored ms", "mirror vs");
  for (const Size& size : kSizes) {
    for (const Kind& kind : kKinds) {
      auto found = Results().find(std::string(kind.type) + " " + size.name);
      if (found == Results().end()) continue;
      const Figures& f = found->second;
      std::printf("%-11s %-9s %10.1f %10.1f %11.2fx %12.4f %12.4f %9.2fx\n", kind.type, size.name,
                  f.loop, f.bare, f.bare > 0 ? f.loop / f.bare : 0, f.headless, f.mirrored,
                  f.headless > 0 ? f.mirrored / f.headless : 0);
    }
  }
  return 0;
}
