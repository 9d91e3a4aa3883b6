/*
 * Runs the benchmark over the display driver's surface types and writes its results into the
 * result window. OpenBenchmarkReport opens DirectDraw and builds the surface list; BenchmarkTypes
 * then calls BenchmarkSurface per type, which finds the test picture, creates the test surfaces,
 * may test their memory and, per configured test mode, lets MeasureMode time the plain and
 * overlapped variants through a Measurer. Each draw and failure also goes to the type's
 * TypeRecorder, and ERR_USERBREAK is passed up every level and ends the loops.
 */
#include "bench/benchmark_run.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "engine/display_escapes.h"
#include "engine/memory_check.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/test_modes.h"
#include "engine/test_pictures.h"
#include "engine/test_surfaces.h"
#include "engine/timed_draw.h"
#include "platform/abi/filter_escape.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "platform/ui/ui.h"
#include "report/result_log.h"

namespace bench {

using namespace ddraw;

namespace {

constexpr size_t kLineBuffer = 150;

bool Debug() {
  return engine::EngineSwitches().debug != 0;
}

void Trace(ui::EditBox* log, const char* text) {
  if (Debug()) report::AppendLogText(log, text, 1);
}

std::string Formatted(uint16_t id, const std::vector<report::FormatArg>& args) {
  return report::FormatMessageText(platform::resources::LoadString(id, kLineBuffer), args,
                                   kLineBuffer);
}

// "Testmode W x H : ", or with the overlapped variant "Testmode W x H (Overlapped): ".
std::string ModeLine(int variant, int width, int height) {
  // The id is kTestModeLine plus the variant, so each variant has its own text; a refused mode is
  // written with variant 0.
  return Formatted(static_cast<uint16_t>(strings::kTestModeLine + variant),
                   {int64_t{width}, int64_t{height}});
}

// Step 7: locks the surface and asks whether its memory is one block. The test's code; a lock
// that fails ends the type (*lockFailed; its message is written).
report::ResultCode TestMemory(IDirectDrawSurface* surface, engine::TestDrawContext& context,
                              ui::EditBox* log, bool* lockFailed) {
  Trace(log, "Testing memory:");
  uint32_t address = 0;
  bool locked = false;
  const report::ResultCode code =
      engine::TestSurfaceMemory(surface, context, log, &address, &locked);
  *lockFailed = !locked;
  if (!locked) return code;
  // A zero code means one block; ERR_FRAGMENTED names the address found; any other code is written
  // as its result text.
  if (code == 0) {
    report::AppendLogString(log, strings::kNotFragmented, 2);
  } else if (code == report::ERR_FRAGMENTED) {
    report::AppendLogText(log, engine::FragmentedMemoryMessage(address), 2);
  } else {
    report::ReportResultToLog(log, code, 2);
  }
  Trace(log, "Testing memory done");
  return code;
}

// The measurements of one variant at one mode.
class Measurer {
 public:
  // Holds references to the target, context, mode line and recorder, so it must not outlive them;
  // MeasureMode makes one per variant.
  Measurer(const BenchmarkTarget& target, IDirectDrawSurface* surface,
           engine::TestDrawContext& context, int frames, const std::string& line,
           engine::TypeRecorder& recorder)
      : target_(target),
        surface_(surface),
        context_(context),
        frames_(frames),
        line_(line),
        recorder_(recorder) {}

  // One timed draw, written after the line: its code.
  report::ResultCode Measure(int variant, int filterType) {
    double milliseconds = 0;
    report::ResultCode code = engine::TimedTestDraw(engine::EngineMainWindow(), surface_, context_,
                                                    frames_, variant, &milliseconds);
    report::AppendLogText(target_.log, line_, 0);
    ReportDrawResult(target_.log, code, milliseconds, filterType);
    // The recorder gets every draw, failed or not, with the filter type it ran under.
    recorder_.Draw(variant, filterType, code, milliseconds);
    // The user sees the line now, between two measurements, never inside one.
    ui::KeepResponsive();
    return code;
  }

  // The variant with every filter mode of the board maker's driver: each mode set, read back and
  // measured only when it reads back as set; the driver's own mode restored afterwards (at once
  // when the user breaks off).
  report::ResultCode MeasureWithFilters(int variant, uint32_t caps) {
    namespace fe = ::filter_escape;
    // If the mode cannot be read, saved stays 0 and 0 is restored at the end.
    uint32_t saved = 0;
    engine::GetFilterMode(&saved);
    engine::SetFilterMode(0);
    Trace(target_.log, "Test draw:");
    report::ResultCode code = Measure(variant, kNoFilter);
    Trace(target_.log, "Test draw done");
    const struct {
      uint32_t mode;
      int type;
      bool available;
    } modes[] = {
        {fe::kFilterX, kFilterX, (caps & fe::kFilterX) != 0},
        {fe::kFilterY, kFilterY, (caps & fe::kFilterY) != 0},
        {fe::kFilterX | fe::kFilterY, kFilterXY, (caps & (fe::kFilterX | fe::kFilterY)) != 0}};
    // The combined X and Y mode is offered when the caps carry either bit, but it is measured only
    // when the driver reads back both.
    for (const auto& m : modes) {
      // A break in the previous measurement stops the remaining filter modes; the saved mode is
      // still restored below.
      if (code == report::ERR_USERBREAK) break;
      if (!m.available) continue;
      uint32_t readBack = 0;
      engine::SetFilterMode(m.mode);
      // A mode the driver does not keep is skipped silently, and code keeps the previous
      // measurement's value.
      if (engine::GetFilterMode(&readBack) && readBack == m.mode) code = Measure(variant, m.type);
    }
    // The group ends with an empty line, except after a break.
    if (code != report::ERR_USERBREAK) report::AppendLogText(target_.log, "", 1);
    engine::SetFilterMode(saved);
    return code;
  }

 private:
  const BenchmarkTarget& target_;
  IDirectDrawSurface* surface_;
  engine::TestDrawContext& context_;
  int frames_;
  const std::string& line_;
  engine::TypeRecorder& recorder_;
};

// Step 10.5 of a mode: the plain and (but for a primary) the overlapped variant, each with its
// picture loaded and, on the board maker's driver, with each filter mode. The last code.
report::ResultCode MeasureMode(const BenchmarkTarget& target, const DDSURFACEDESC& entry,
                               IDirectDrawSurface* surface, engine::TestDrawContext& context,
                               const std::string& picture, int frames, int width, int height,
                               engine::TypeRecorder& recorder) {
  ui::EditBox* log = target.log;
  const DWORD kind = engine::SurfaceKind(entry);
  // Filter modes are tried only on the board maker's driver and never on a primary surface, which
  // also gets only the plain variant.
  const bool filters =
      target.directDrawState == engine::kBoardDriverFound && kind != DDSCAPS_PRIMARYSURFACE;
  report::ResultCode current = 0;
  for (int variant : {engine::kPlainDraw, engine::kOverlappedDraw}) {
    if (variant == engine::kOverlappedDraw && kind == DDSCAPS_PRIMARYSURFACE) break;
    const std::string line = ModeLine(variant, width, height);
    const report::ResultCode loaded = engine::LoadTestPicture(entry, context, picture);
    // ERR_NOENLARGE is written with its line but is not a failure: the variant is still measured.
    if (loaded == report::ERR_NOENLARGE) {
      report::AppendLogText(log, line, 0);
      report::ReportResultToLog(log, loaded, 1);
    } else if (loaded != 0) {
      report::AppendLogText(log, line, 0);
      report::ReportResultToLog(log, loaded, 0);
      report::AppendLogText(log, picture, 1);
      // Any other load failure is recorded for this variant and becomes the current code, and the
      // next variant is still tried.
      recorder.Failed(loaded, variant);
      current = loaded;
      continue;
    }
    Measurer measurer(target, surface, context, frames, line, recorder);
    uint32_t caps = 0;
    // When the filter capabilities cannot be queried, the board's driver gets one unfiltered draw,
    // traced like the first draw of a filter run.
    if (filters && engine::QueryFilterCaps(&caps)) {
      current = measurer.MeasureWithFilters(variant, caps);
    } else if (filters) {
      Trace(log, "Test draw:");
      current = measurer.Measure(variant, kNoFilter);
      Trace(log, "Test draw done");
    } else {
      current = measurer.Measure(variant, kNoFilter);
    }
    // A break skips the overlapped variant; otherwise the code returned is the last variant's.
    if (current == report::ERR_USERBREAK) break;
  }
  return current;
}

}  // namespace

report::ResultCode BenchmarkSurface(const BenchmarkTarget& target, int index, bool memoryTest,
                                    bool selectedOnly, int* successCount) {
  ui::EditBox* log = target.log;
  // No list, or an index outside it, returns 0 with nothing written or recorded.
  if (target.surfaces == nullptr || index < 0 || index >= target.surfaces->Count()) return 0;
  const DDSURFACEDESC entry = target.surfaces->At(index);
  const std::string name = engine::SurfaceTypeName(entry);
  // With selectedOnly, a type without a name or without a test file name in the configuration is
  // skipped silently and adds no success.
  if (selectedOnly &&
      (name.empty() || common::ReadTestFileName(common::ini::kTestFiles, name).empty()))
    return 0;

  report::AppendLogText(log, engine::SurfaceTypeDescription(entry, engine::kSurfaceDisplayBuffer),
                        1);
  report::AppendLogString(log, strings::kDashRule, 1);
  engine::TypeRecorder recorder(target.measurements, engine::Measurement::Check::kBenchmark, entry);
  std::string picture;
  report::ResultCode found = engine::FindTestPicture(name, log, &picture);
  // A break while looking for the picture ends the type before any surface is created.
  if (found == report::ERR_USERBREAK) return found;
  // A missing picture is recorded and the type closed with its rule, but 0 is returned, so the
  // loop over types goes on.
  if (found != 0) {
    recorder.Failed(found);
    report::AppendLogString(log, strings::kEqualsRule, 2);
    return 0;
  }

  engine::TestDrawContext context;
  IDirectDrawSurface* surface = nullptr;
  report::ResultCode current =
      engine::CreateTestSurfaces(target.directDraw, entry, &surface, context, log);
  if (current != 0) {
    report::ReportResultToLog(log, current, 1);
    recorder.Failed(current);
    report::AppendLogString(log, strings::kEqualsRule, 2);
    return 0;
  }
  if (memoryTest) {
    bool lockFailed = false;
    current = TestMemory(surface, context, log, &lockFailed);
    // Only a failed lock ends the type with a non-zero code, after releasing its surfaces; other
    // memory results let the modes run.
    if (lockFailed) {
      recorder.Failed(current);
      engine::ReleaseTestSurfaces(target.directDraw, &surface, context);
      return current;
    }
  }

  const engine::StretchLimits limits = engine::SurfaceStretchLimits(target.directDraw, entry);
  const int frames = common::ReadNumberOfTestDraws();

  // The modes 1 to "NUMBERS": those the file holds are run; each of the others is skipped without
  // a word, but counts as a success while the type's result stands at 0, as every mode does.
  const platform::profile::Snapshot config = common::ReadConfigFile();
  // NUMBERS defaults to 0, in which case only the modes the file holds are counted.
  const int64_t count = config.GetInt(common::ini::kTestModes, common::ini::kNumbers, 0);
  int64_t successes = 0;
  int64_t passed = 0;  // the modes dealt with so far
  // Example: NUMBERS 5, the file holding modes 2 and 4, both succeeding: mode 2 adds mode 1 and
  // itself, mode 4 adds mode 3 and itself, and the close adds mode 5, five successes in all.
  auto countSkipped = [&](int64_t upTo) {
    if (current == 0) successes += upTo - passed;
    passed = upTo;
  };
  for (const common::NumberedTestMode& mode :
       common::ReadTestModes(config, common::ini::kTestModes)) {
    countSkipped(mode.index - 1);
    passed = mode.index;
    int width = 0, height = 0;
    // A mode the display cannot take is neither written nor recorded; current keeps the previous
    // mode's code, so it counts as a success just when that one did.
    if (engine::UsableTestMode(mode.mode, &width, &height)) {
      recorder.AtMode(mode.index, width, height);
      // A refused stretch is written under the mode's line and recorded as skipped, leaving
      // current as it was.
      if (const uint16_t refusal = engine::StretchRefusal(limits, width, height); refusal != 0) {
        report::AppendLogText(log, ModeLine(0, width, height), 0);
        report::AppendLogString(log, refusal, 1);
        recorder.Skipped(refusal);
      } else if ((current = engine::InitTestDraw(target.directDraw, surface, context, width,
                                                 height)) != 0) {
        report::ReportResultToLog(log, current, 1);
        recorder.Failed(current);
        Trace(log, "Error in Init Test Draw");
      } else {
        current =
            MeasureMode(target, entry, surface, context, picture, frames, width, height, recorder);
        Trace(log, "Exit Test Draw:");
        engine::ExitTestDraw(target.directDraw, surface, context);
        Trace(log, "Exit Test Draw done");
      }
    }
    if (current == report::ERR_USERBREAK) break;
    if (current == 0) ++successes;
  }
  if (current != report::ERR_USERBREAK) countSkipped(std::max(count, passed));
  // The total is added to the caller's count and held at the largest int rather than wrapping.
  if (successCount != nullptr)
    *successCount = static_cast<int>(
        std::min<int64_t>(int64_t{*successCount} + successes, std::numeric_limits<int>::max()));

  report::AppendLogString(log, strings::kEqualsRule, 2);
  engine::ReleaseTestSurfaces(target.directDraw, &surface, context);
  return current;
}

// Writes the result header and the DirectDraw state, then builds the surface list unless
// DirectDraw was not found; listed is true only when the list was built, an empty one included.
int OpenBenchmarkReport(ui::EditBox* log, IDirectDraw** directDraw, engine::SurfaceList& surfaces,
                        bool* listed) {
  *listed = false;
  report::WriteResultHeader(log);
  const int state = engine::OpenDirectDraw(directDraw, log);
  report::AppendLogString(log, engine::DirectDrawStateMessage(state), 2);
  if (state == engine::kDirectDrawNotFound) return state;
  const report::ResultCode built =
      engine::BuildSurfaceList(*directDraw, surfaces, common::ini::kTestFileNames, log);
  report::ReportResultToLog(log, built, 2);
  if (built == 0) {
    *listed = true;
    if (surfaces.Empty()) report::AppendLogString(log, strings::kNoSurfaceAvailable, 2);
  }
  return state;
}

report::ResultCode BenchmarkTypes(const BenchmarkTarget& target, int count, bool selectedOnly,
                                  const std::function<void(int index)>& beforeType) {
  report::WriteResultHeader(target.log);
  report::ResultCode last = 0;
  int successes = 0;
  for (int i = 0; i < count; ++i) {
    if (beforeType) beforeType(i);
    // successes gathers over all types, and the memory test is always on here.
    last = BenchmarkSurface(target, i, true, selectedOnly, &successes);
    if (last == report::ERR_USERBREAK) break;
  }
  // The message appears when nothing succeeded and the last type returned 0, e.g. when no type has
  // a test file name and each call returned before counting.
  if (selectedOnly && successes == 0 && last == 0)
    report::AppendLogString(target.log, strings::kNoSelectedSurface, 2);
  return last;
}

void ReportDrawResult(ui::EditBox* log, report::ResultCode code, double milliseconds,
                      int filterType) {
  if (code != 0) {
    report::ReportResultToLog(log, code, 1);
    return;
  }
  const engine::DrawFigures figures = engine::FiguresOfDraw(milliseconds);
  // figures.atLeast puts ">" into the text, marking the figure as a lower bound.
  const std::string prefix = figures.atLeast ? ">" : "";
  // A share above 100 percent is shown as ">100", e.g. 140 becomes ">100".
  auto share = [](int64_t percent) {
    return percent > 100 ? std::string(">100") : std::to_string(percent);
  };
  report::AppendLogText(log,
                        Formatted(static_cast<uint16_t>(strings::kFrameTime + filterType),
                                  {figures.milliseconds, prefix, int64_t{figures.framesPerSecond}}),
                        1);
  report::AppendLogText(
      log,
      Formatted(strings::kCpuUsage, {share(figures.cpuShareAt25), share(figures.cpuShareAt30)}), 1);
}

}  // namespace bench
