/*
 * Runs every check unattended and collects the findings in a CheckRun, which is then written as
 * report files. RunCheckReport records version, language, times and screen. Inside the batch
 * backend it then starts the program, creates a hidden host dialog and starts the test engine. Run
 * goes through installation, capabilities, benchmark and surface analysis in that order, each
 * copying its edit box's text. Run also collects the measurements, so a check passes only when
 * none recorded since it began failed. A stop flag, polled between and within checks, marks the
 * run interrupted, and what was found is written anyway.
 */
#include "app/check_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/startup.h"
#include "app/switches.h"
#include "bench/benchmark_run.h"
#include "common/config_file.h"
#include "engine/surface_catalogue.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/test_modes.h"
#include "install/capability_report.h"
#include "install/installation_check.h"
#include "mpeg/mpeg_dialog.h"
#include "mpeg/surface_analysis.h"
#include "platform/atomic_file.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/ui/batch.h"
#include "platform/ui/dialog_template.h"
#include "report/result_codes.h"
#include "report/result_log.h"

namespace app {
namespace {

// Formats the current UTC time as year-month-day, T, hours:minutes:seconds and Z; its 20
// characters fit the 32-byte buffer.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The window the run's result texts are written into, one edit box per check, never shown. The
// engine's test windows belong to it.
ui::DialogTemplate HostTemplate() {
  ui::DialogTemplate t;
  t.name = "CHECKREPORT";
  t.cx = 400;
  t.cy = 300;
  // Ids 1 to 4 are the Log constants below; box 4 sits at y = 3 * 75 = 225 and ends at the
  // window's 300.
  for (int id = 1; id <= 4; ++id) {
    ui::ControlTemplate edit;
    edit.id = id;
    edit.kind = ui::ControlKind::Edit;
    edit.style = ui::kMultiline | ui::kReadOnly;
    edit.cx = 400;
    edit.cy = 75;
    edit.y = (id - 1) * 75;
    t.controls.push_back(edit);
  }
  return t;
}

constexpr int kInstallationLog = 1, kCapabilitiesLog = 2, kBenchmarkLog = 3, kAnalysisLog = 4;

class Run : public mpeg::AnalysisHost, public engine::MeasurementSink {
 public:
  Run(const CheckReportRequest& request, CheckRun& result, ui::Dialog& host)
      : request_(request), result_(result), host_(host) {}

  // A check starts only while no stop has been asked for. The DirectDraw object that Capabilities
  // opens serves the benchmark and the analysis's surface list, and it is released here once,
  // whether or not they ran. Without it, the analysis gets an empty list.
  void All() {
    if (Stopped()) return;
    Installation();
    if (Stopped()) return;
    ddraw::IDirectDraw* directDraw = nullptr;
    const int state = Capabilities(&directDraw);
    if (!Stopped()) Benchmark(directDraw, state);
    // The analysis's list: the types of the decoder's formats among those listed.
    engine::SurfaceList mpegTypes;
    if (directDraw != nullptr) {
      // Written into the analysis's window, whose report starts afresh.
      if (engine::BuildSurfaceList(directDraw, mpegTypes, common::ini::kTestFileNames,
                                   ResultWindow()) == 0)
        mpeg::FilterMpegSurfaces(mpegTypes);
      directDraw->Release();
    }
    if (!Stopped()) Analysis(mpegTypes);
  }

  // MeasurementSink
  void Record(const engine::Measurement& measurement) override {
    result_.measurements.push_back(measurement);
  }

  // AnalysisHost
  ui::EditBox* ResultWindow() override { return host_.GetEdit(kAnalysisLog); }
  // Callable only after Analysis has pointed analysed_ at the list being analysed.
  const engine::SurfaceList& Surfaces() override { return *analysed_; }
  int SurfaceCount() override { return analysed_->Count(); }
  bool AdviceMode() override { return false; }
  // Nothing is adopted into the configuration; Analysis reads the winner from mpeg::LastAnalysis
  // instead.
  void AdoptWinner(int index, std::string_view typeName) override {}
  void AnalysisDone() override { analysisDone_ = true; }
  void AnalysingSurface(int index) override {
    Progress("surface analysis " + std::to_string(index + 1) + "/" +
             std::to_string(analysed_->Count()) + ": " +
             engine::SurfaceTypeDescription(analysed_->At(index), engine::kSurfaceDisplayBuffer));
  }
  engine::MeasurementSink* Measurements() override { return this; }

 private:
  // Once the flag is seen, interrupted stays set, so every later call returns true even if the
  // flag were cleared again.
  bool Stopped() {
    if (request_.stop != nullptr && request_.stop->load()) result_.interrupted = true;
    return result_.interrupted;
  }

  void Progress(const std::string& text) {
    // The program's texts are in the ANSI encoding; they go to standard error as UTF-8.
    if (request_.progress)
      std::fprintf(stderr, "vidprobe: %s\n", platform::AnsiToUtf8(text).c_str());
  }

  void Installation() {
    Progress("installation test");
    ui::EditBox* log = host_.GetEdit(kInstallationLog);
    result_.installation.passed = install::WriteInstallationReport(log);
    result_.installation.ran = true;
    result_.installation.text = log->text();
  }

  // The Benchmark dialog's report with the details of every type it lists. The DirectDraw state;
  // *directDraw is the object the benchmark goes on with.
  int Capabilities(ddraw::IDirectDraw** directDraw) {
    Progress("capability details");
    ui::EditBox* log = host_.GetEdit(kCapabilitiesLog);
    bool listed = false;
    // OpenBenchmarkReport fills types_, sets listed and opens *directDraw; the state it returns
    // picks the message stored as the DirectDraw text.
    const int state = bench::OpenBenchmarkReport(log, directDraw, types_, &listed);
    result_.directDraw =
        platform::resources::LoadString(engine::DirectDrawStateMessage(state), 150);
    // Each type's name and description are stored before the stop check, so an interrupted run
    // still lists the type it stopped at, without its details; the log text is taken either way,
    // but ran stays false.
    for (int i = 0; i < types_.Count(); ++i) {
      const std::string description =
          engine::SurfaceTypeDescription(types_.At(i), engine::kSurfaceDisplayBuffer);
      result_.types.push_back({engine::SurfaceTypeName(types_.At(i)), description});
      if (Stopped()) break;
      install::ShowSurfaceDetails(log, *directDraw, types_.At(i), description);
    }
    result_.capabilities.text = log->text();
    if (Stopped()) return state;
    result_.capabilities.ran = true;
    result_.capabilities.passed = state != engine::kDirectDrawNotFound && listed && !types_.Empty();
    return state;
  }

  void Benchmark(ddraw::IDirectDraw* directDraw, int state) {
    ui::EditBox* log = host_.GetEdit(kBenchmarkLog);
    if (state == engine::kDirectDrawNotFound || types_.Empty()) {
      // Nothing to benchmark: the dialog's start button would not be offered.
      result_.benchmark.ran = true;
      return;
    }
    // Measurements recorded from here on are the benchmark's; NoFailureSince(before) looks only at
    // those.
    const size_t before = result_.measurements.size();
    const bench::BenchmarkTarget target{directDraw, state, &types_, log, this};
    const report::ResultCode last =
        bench::BenchmarkTypes(target, types_.Count(), false, [this](int index) {
          Progress("benchmark " + std::to_string(index + 1) + "/" + std::to_string(types_.Count()) +
                   ": " +
                   engine::SurfaceTypeDescription(types_.At(index), engine::kSurfaceDisplayBuffer));
        });
    result_.benchmark.text = log->text();
    // A break that was not asked for came from a question nobody could answer (the folder of
    // the test pictures): the benchmark could not run to its end.
    if (last == report::ERR_USERBREAK && Stopped()) return;
    result_.benchmark.ran = true;
    result_.benchmark.passed = last != report::ERR_USERBREAK && NoFailureSince(before);
  }

  void Analysis(engine::SurfaceList& list) {
    // analysed_ points at All's local list, which outlives this call; the AnalysisHost methods
    // read it while RunSurfaceAnalysis runs.
    analysed_ = &list;
    const size_t before = result_.measurements.size();
    mpeg::RunSurfaceAnalysis(*this);
    result_.analysis.text = ResultWindow()->text();
    if (Stopped()) return;
    result_.analysis.ran = true;
    const mpeg::AnalysisResult& found = mpeg::LastAnalysis();
    // A bestMode of -1 means no winner and so no recommendation; the description stays empty when
    // bestSurface lies outside the list, such as -1.
    if (found.bestMode != -1) {
      CheckRun::Recommendation r;
      r.typeName = found.bestTypeName;
      r.description = found.bestSurface >= 0 && found.bestSurface < list.Count()
                          ? engine::SurfaceTypeDescription(list.At(found.bestSurface),
                                                           engine::kSurfaceDisplayBuffer)
                          : std::string();
      r.mode = found.bestMode;
      engine::ReadTestMode(found.bestMode, &r.width, &r.height);
      r.score = found.bestScore;
      result_.recommendation = r;
    }
    result_.analysis.passed = analysisDone_ && found.bestMode != -1 && NoFailureSince(before);
  }

  bool NoFailureSince(size_t first) const {
    for (size_t i = first; i < result_.measurements.size(); ++i)
      if (result_.measurements[i].status == engine::MeasurementStatus::kFailed) return false;
    return true;
  }

  const CheckReportRequest& request_;
  CheckRun& result_;
  ui::Dialog& host_;
  engine::SurfaceList types_;
  engine::SurfaceList* analysed_ = nullptr;
  bool analysisDone_ = false;
};

}  // namespace

// Fails on an empty name, on a stat error other than a missing entry, on a failed mkdir (such as
// one with a missing parent) or on an existing non-directory.
bool PrepareReportDirectory(const std::string& directory, std::string* error) {
  auto fail = [&](const std::string& reason) {
    *error = directory + ": " + reason;
    return false;
  };
  if (directory.empty()) return fail("no directory given");
  struct stat info;
  if (stat(directory.c_str(), &info) != 0) {
    if (errno != ENOENT) return fail(std::strerror(errno));
    if (mkdir(directory.c_str(), 0777) != 0) return fail(std::strerror(errno));
  } else if (!S_ISDIR(info.st_mode)) {
    return fail("not a directory");
  }
  // Tried, not guessed from the permission bits: a read-only mount or an ACL says no too.
  std::string temporary;
  const int fd = platform::CreateTemporaryBeside(directory + "/" + kResultsJson, &temporary);
  if (fd < 0) return fail(std::string("cannot write into it: ") + std::strerror(errno));
  // The scratch file is closed and removed at once, leaving the directory as it was found.
  close(fd);
  unlink(temporary.c_str());
  return true;
}

int RunCheckReport(const CheckReportRequest& request, CheckRun* found) {
  CheckRun run;
  run.version = ProgramVersionText();
  run.language =
      platform::resources::CurrentLanguage() == platform::resources::Language::German ? "de" : "en";
  run.started = UtcNow();
  run.machineRoot = platform::MachineRoot();

  ui::BatchBackend backend(request.stop);
  platform::DisplayMode mode;
  if (platform::GetDisplayMode(&mode))
    backend.SetScreen({mode.width, mode.height, mode.bitsPerPixel});
  run.screen = backend.Screen();
  // Everything that touches the UI runs inside the backend. The host exists before the engine
  // starts, because the engine's test windows belong to it, and it is destroyed after
  // ExitTestEngine. If the engine does not start, its message is kept and no check runs.
  backend.Run([&] {
    StartUp(request.commandLine);
    ui::Dialog host(HostTemplate());
    if (!host.Create()) return;
    const report::ResultCode started = engine::InitTestEngine(host.handle(), Switches());
    if (started != 0) {
      run.messages.push_back("Vidprobe: " + report::ResultMessage(started));
    } else {
      Run(request, run, host).All();
      engine::ExitTestEngine();
    }
    host.DestroyWindow();
  });
  for (const std::string& message : backend.messages()) run.messages.push_back(message);
  run.finished = UtcNow();

  std::string error;
  // The report is written for failed and interrupted runs too; kReportPassed needs the files
  // written and run.Passed().
  const bool written = WriteReportFiles(request.directory, run, request.drawChart, &error);
  if (!written) {
    std::fprintf(stderr, "vidprobe: the report was not written: %s\n", error.c_str());
  } else if (request.progress) {
    std::fprintf(stderr, "vidprobe: report written to %s%s\n", request.directory.c_str(),
                 run.Complete() ? "" : " (incomplete: the run was interrupted)");
  }
  if (found != nullptr) *found = run;
  return written && run.Passed() ? kReportPassed : kReportFailed;
}

}  // namespace app
