#include "mpeg/surface_analysis.h"

#include "common/dialog_support.h"

#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/decoder_key.h"
#include "engine/display_escapes.h"
#include "engine/memory_check.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/test_modes.h"
#include "engine/test_pictures.h"
#include "engine/test_surfaces.h"
#include "engine/timed_draw.h"
#include "mpeg/surface_rating.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "report/format.h"
#include "report/result_log.h"

namespace mpeg {

using namespace ddraw;

namespace {

constexpr size_t kLineBuffer = 150;
// The last line of each type's block; a fixed text, not a message of the string table.
constexpr char kSurfaceRelease[] = "-- Surface release";

AnalysisResult& Result() {
  static AnalysisResult result;
  return result;
}

std::string Text(uint16_t id) {
  return platform::resources::LoadString(id, kLineBuffer);
}

std::string Formatted(uint16_t id, const std::vector<report::FormatArg>& args) {
  return report::FormatMessageText(Text(id), args, kLineBuffer);
}

// "Error <code>: " and the code's message (for fragmented memory with the address the device
// reported), then an empty line.
void ReportError(ui::EditBox* log, report::ResultCode code, uint32_t address) {
  report::AppendLogString(log, strings::kAnalysisError, 0);
  report::AppendLogText(log, report::FormatMessageText("%d: ", {int64_t{code}}, kLineBuffer), 0);
  if (code == report::ERR_FRAGMENTED) {
    report::AppendLogText(log, engine::FragmentedMemoryMessage(address), 2);
  } else {
    report::ReportResultToLog(log, code, 2);
  }
}

// The picture file of a type, in the analysis's words: a type without one is not supported, a file
// that is not where the user pointed is named. 0 with *path, ERR_FILENOTFOUND, or ERR_USERBREAK
// when the user cancelled the folder question.
report::ResultCode FindPicture(const std::string& typeName, ui::EditBox* log, std::string* path) {
  switch (engine::LocateTestPicture(typeName, path)) {
    case engine::PictureSearch::kFound:
      return 0;
    case engine::PictureSearch::kCancelled:
      return report::ERR_USERBREAK;
    case engine::PictureSearch::kNoName:
    case engine::PictureSearch::kNoEntry:
      report::AppendLogString(log, strings::kDdErrUnsupported, 2);
      return report::ERR_FILENOTFOUND;
    case engine::PictureSearch::kMissing:
      break;
  }
  report::AppendLogString(log, strings::kErrFileNotFound, 1);
  report::AppendLogText(log, *path, 2);
  return report::ERR_FILENOTFOUND;
}

// While it lives, the board maker's display driver draws without interpolation, as the decoder's
// pictures are shown; the driver's own filter mode comes back after (when it had one).
class FiltersOff {
 public:
  explicit FiltersOff(bool boardDriver) {
    uint32_t caps = 0;
    if (!boardDriver || !engine::QueryFilterCaps(&caps)) return;
    engine::GetFilterMode(&saved_);
    engine::SetFilterMode(0);
  }
  ~FiltersOff() {
    if (saved_ != 0) engine::SetFilterMode(saved_);
  }
  FiltersOff(const FiltersOff&) = delete;
  FiltersOff& operator=(const FiltersOff&) = delete;

 private:
  uint32_t saved_ = 0;
};

// One type under test.
struct Subject {
  Subject(IDirectDraw* object, int state, ui::EditBox* resultWindow, const DDSURFACEDESC& desc,
          engine::MeasurementSink* sink)
      : directDraw(object),
        directDrawState(state),
        log(resultWindow),
        entry(desc),
        recorder(sink, engine::Measurement::Check::kAnalysis, desc) {}
  IDirectDraw* directDraw;
  int directDrawState;
  ui::EditBox* log;
  const DDSURFACEDESC& entry;
  engine::TypeRecorder recorder;
  IDirectDrawSurface* surface = nullptr;
  engine::TestDrawContext context;
  std::string picture;
  int frames = 1;
};

// The timed draws of the mode prepared: plain and, but for a primary, overlapped, each with its
// picture loaded. 0 or the code that ended them; *slowest the fewest frames a second of the draws
// (at most 60), *last those of the last one.
report::ResultCode TimeMode(Subject& subject, int* slowest, int* last) {
  const bool primary = engine::SurfaceKind(subject.entry) == DDSCAPS_PRIMARYSURFACE;
  *slowest = kVeryGoodFrameRate;
  for (int variant : {engine::kPlainDraw, engine::kOverlappedDraw}) {
    if (variant == engine::kOverlappedDraw && primary) break;
    const report::ResultCode loaded =
        engine::LoadTestPicture(subject.entry, subject.context, subject.picture);
    if (loaded == report::ERR_NOENLARGE) {
      report::ReportResultToLog(subject.log, loaded, 1);
    } else if (loaded != 0) {
      subject.recorder.Failed(loaded, variant);
      return loaded;
    }
    double milliseconds = 0;
    report::ResultCode code = 0;
    {
      const FiltersOff filtersOff(subject.directDrawState == engine::kBoardDriverFound && !primary);
      code = engine::TimedTestDraw(engine::EngineMainWindow(), subject.surface, subject.context,
                                   subject.frames, variant, &milliseconds);
    }
    subject.recorder.Draw(variant, engine::kNoFilter, code, milliseconds);
    if (code != 0) return code;
    *last = engine::FramesPerSecond(milliseconds);
    if (*last < *slowest) *slowest = *last;
  }
  return 0;
}

// A type that reached a mode good enough competes with the winner so far.
void Contend(int32_t mode, int index, const std::string& label, const std::string& typeName,
             int32_t score) {
  AnalysisResult& result = Result();
  if (!TakesTheLead(result.bestMode, result.bestScore, mode, score)) return;
  result.bestMode = mode;
  result.bestSurface = index;
  result.bestDescription = label;
  result.bestTypeName = CutText(typeName, kTypeNameLimit);
  result.bestScore = score;
}

// The test modes of a created type, up to the first that is too slow: 0 or the code that ended
// them. *reached holds the sizes reached.
report::ResultCode RunModes(Subject& subject, int index, const std::string& label,
                            const std::string& typeName, int32_t weight, ReachedSizes* reached) {
  const engine::StretchLimits limits =
      engine::SurfaceStretchLimits(subject.directDraw, subject.entry);
  subject.frames = common::ReadNumberOfTestDraws();
  // The modes the file holds, in the order of their numbers: those it lacks are passed over, as
  // a mode that cannot be read is.
  const platform::profile::Snapshot config = common::ReadConfigFile();
  for (const common::NumberedTestMode& mode :
       common::ReadTestModes(config, common::ini::kTestModes)) {
    int width = 0, height = 0;
    if (!engine::UsableTestMode(mode.mode, &width, &height)) continue;
    subject.recorder.AtMode(mode.index, width, height);
    if (const uint16_t refusal = engine::StretchRefusal(limits, width, height); refusal != 0) {
      report::AppendLogText(
          subject.log, Formatted(strings::kTestModeLine, {int64_t{width}, int64_t{height}}), 0);
      report::AppendLogString(subject.log, refusal, 1);
      subject.recorder.Skipped(refusal);
      continue;
    }
    report::ResultCode code =
        engine::InitTestDraw(subject.directDraw, subject.surface, subject.context, width, height);
    if (code != 0) {
      subject.recorder.Failed(code);
      return code;
    }
    int slowest = 0, last = 0;
    code = TimeMode(subject, &slowest, &last);
    engine::ExitTestDraw(subject.directDraw, subject.surface, subject.context);
    if (code != 0) return code;
    const ModeRating rating = RateMode(slowest);
    if (rating == ModeRating::kTooSlow) break;  // larger modes would be slower still
    if (reached->Take(rating, width, height))
      Contend(mode.index, index, label, typeName, Score(last, weight));
  }
  return 0;
}

// The summary of a type whose modes ran to their end.
std::string SummaryLine(const ReachedSizes& reached) {
  const common::TestMode& v = reached.veryGood;
  const common::TestMode& g = reached.good;
  if (v.width != 0 && v.height != 0) {
    if (v == g) return Formatted(strings::kVeryGoodUpTo, {int64_t{v.width}, int64_t{v.height}});
    return Formatted(strings::kVeryGoodAndGoodUpTo,
                     {int64_t{v.width}, int64_t{v.height}, int64_t{g.width}, int64_t{g.height}});
  }
  if (g.width != 0 && g.height != 0)
    return Formatted(strings::kGoodUpTo, {int64_t{g.width}, int64_t{g.height}});
  return Text(strings::kNoGoodResolution);
}

void ShowAdvice(ui::EditBox* log, const std::string& text) {
  ui::MessageBox(log != nullptr ? &log->dialog() : ui::ActiveDialog(), text,
                 common::ApplicationTitle(), platform::kMbIconInformation);
}

// The winner's verdict, in the log or in advice mode in a box; the winner becomes the decoder's
// surface and the dialog's default.
void Recommend(AnalysisHost& host) {
  const AnalysisResult& result = Result();
  ui::EditBox* log = host.ResultWindow();
  int width = 0, height = 0;
  engine::ReadTestMode(result.bestMode, &width, &height);
  const std::string upTo =
      Formatted(strings::kUpToGoodFrameRate, {int64_t{width}, int64_t{height}});
  if (host.AdviceMode()) {
    ShowAdvice(log, AdviceText(Text(strings::kRecommendedMode), result.bestDescription, upTo,
                               Text(strings::kRerunAfterColorDepth)));
  } else {
    report::AppendLogString(log, strings::kRecommendedMode, 0);
    report::AppendLogText(log, result.bestDescription, 1);
    report::AppendLogText(log, upTo, 2);
  }
  host.AdoptWinner(result.bestSurface, result.bestTypeName);
  common::DecoderKey().SetSurface(result.bestTypeName);
}

}  // namespace

const AnalysisResult& LastAnalysis() {
  return Result();
}

report::ResultCode AnalyseSurface(IDirectDraw* directDraw, int directDrawState,
                                  ui::EditBox* resultWindow, const engine::SurfaceList& list,
                                  int index, engine::MeasurementSink* measurements) {
  if (index < 0 || index >= list.Count()) return E_NOTIMPL;
  Subject subject(directDraw, directDrawState, resultWindow, list.At(index), measurements);
  ui::EditBox* log = resultWindow;
  const std::string typeName = engine::SurfaceTypeName(subject.entry);
  if (typeName.empty()) return E_NOTIMPL;
  const std::string label = DescriptionLabel(
      engine::SurfaceTypeDescription(subject.entry, engine::kSurfaceDisplayBuffer));
  report::AppendLogText(log, label, 1);

  const int32_t weight = common::ReadMpegFormatWeight(typeName);
  if (weight <= 0) {
    report::AppendLogString(log, strings::kDdErrUnsupported, 1);
    return E_NOTIMPL;
  }
  report::ResultCode code = FindPicture(typeName, log, &subject.picture);
  if (code != 0) {
    subject.recorder.Failed(code);
    return code;
  }

  code =
      engine::CreateTestSurfaces(directDraw, subject.entry, &subject.surface, subject.context, log);
  report::ReportResultToLog(log, code, 2);
  if (code != 0) {
    subject.recorder.Failed(code);
    return code;
  }
  // The decoder writes into the surface's memory by its physical address: it must be one block.
  // DEBUG leaves the test out.
  if (engine::EngineSwitches().debug == 0) {
    uint32_t address = 0;
    bool locked = false;
    code = engine::TestSurfaceMemory(subject.surface, subject.context, log, &address, &locked);
    if (code != 0) {
      if (locked) ReportError(log, code, address);
      subject.recorder.Failed(code);
      engine::ReleaseTestSurfaces(directDraw, &subject.surface, subject.context);
      return code;
    }
  }

  ReachedSizes reached;
  code = RunModes(subject, index, label, typeName, weight, &reached);
  if (code != 0) {
    ReportError(log, code, 0);
  } else {
    report::AppendLogText(log, SummaryLine(reached), 2);
  }
  if (log != nullptr) log->UpdateNow();
  engine::ReleaseTestSurfaces(directDraw, &subject.surface, subject.context);
  report::AppendLogText(log, kSurfaceRelease, 1);
  return code;
}

void RunSurfaceAnalysis(AnalysisHost& host) {
  Result() = AnalysisResult{};
  ui::EditBox* log = host.ResultWindow();
  report::WriteResultHeader(log);
  IDirectDraw* directDraw = nullptr;
  const int state = engine::OpenDirectDraw(&directDraw, log);
  if (state == engine::kDirectDrawNotFound) {
    if (directDraw != nullptr) directDraw->Release();
    report::AppendLogString(log, strings::kDirectDrawNotFound, 1);
    report::AppendLogString(log, strings::kEqualsRule, 2);
    return;
  }

  report::ResultCode error = 0;
  const engine::SurfaceList& list = host.Surfaces();
  for (int i = 0; i < host.SurfaceCount() && i < list.Count(); ++i) {
    host.AnalysingSurface(i);
    const report::ResultCode code =
        AnalyseSurface(directDraw, state, log, list, i, host.Measurements());
    if (error == 0) error = code;
    if (code == report::ERR_USERBREAK) break;
  }
  directDraw->Release();
  report::AppendLogString(log, strings::kEqualsRule, 2);

  if (error != 0) report::AppendLogString(log, strings::kTestUncompleted, 2);
  if (Result().bestMode != -1) {
    Recommend(host);
  } else if (error == 0) {
    // Every type ran, and none reached a good frame rate at any mode.
    if (host.AdviceMode()) {
      ShowAdvice(log, Text(strings::kNotCompatible));
    } else {
      report::AppendLogString(log, strings::kNotCompatible, 2);
    }
  }
  host.AnalysisDone();
}

}  // namespace mpeg
