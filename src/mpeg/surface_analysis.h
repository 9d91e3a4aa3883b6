// The surface analysis: which surface type the MPEG decoder should use, and up to which test mode
// it still reaches a good frame rate. Every type of the MPEG dialog's list is drawn with the
// engine's timed draw at every test mode (up to the first one that is too slow); each mode is
// very good (60 frames a second), good (30 or more) or too slow; one winner is picked over all
// types: a higher mode always wins, at the same mode the smaller frames x "MPEGFORMATS" weight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/measurement.h"
#include "engine/surface_catalogue.h"
#include "platform/abi/ddraw.h"
#include "platform/ui/ui.h"
#include "report/result_codes.h"

namespace mpeg {

// What the analysis needs of the dialog it runs in, and what it tells it.
class AnalysisHost {
 public:
  virtual ui::EditBox* ResultWindow() = 0;
  // The dialog's surface list; the analysis runs over its first SurfaceCount() entries (the
  // entries of the combo box).
  virtual const engine::SurfaceList& Surfaces() = 0;
  virtual int SurfaceCount() = 0;
  // The guided analysis: the verdict goes into a message box and the dialog closes after.
  virtual bool AdviceMode() = 0;
  // The winner becomes the dialog's default surface and is selected in its list. The analysis
  // itself writes the type name to the decoder's registry value "Surface".
  virtual void AdoptWinner(int index, std::string_view typeName) = 0;
  // The run is over: the dialog updates its buttons (and, in advice mode, closes). Not called when
  // DirectDraw is missing: that run only says so, and the dialog stays as it is.
  virtual void AnalysisDone() = 0;
  // Told before each type is analysed (index in the list).
  virtual void AnalysingSurface(int index) {}
  // Receives every timed draw of the run as data too; none by default.
  virtual engine::MeasurementSink* Measurements() { return nullptr; }

 protected:
  ~AnalysisHost() = default;
};

// The result of the last run, reset by each run.
struct AnalysisResult {
  int32_t bestMode = -1;        // n of the winner's test mode MODE_n; -1: no winner
  int32_t bestSurface = -1;     // the winner's index in the list
  int32_t bestScore = 0;        // frames a second x weight of the winner at its mode
  std::string bestDescription;  // the description and ": ", at most 79 characters
  std::string bestTypeName;     // at most 39 characters
};
const AnalysisResult& LastAnalysis();

// The analysis button's handler: the report in the result window, the verdict there (or in advice
// mode in a message box titled with the program's name), the winner to the dialog and to
// "Surface". docs/surface-analysis.md describes a run.
void RunSurfaceAnalysis(AnalysisHost& host);

// Analyses the type at index of the list and updates the result of the run. 0; E_NOTIMPL for an
// entry that names no type (nothing written) or whose weight is not above 0; ERR_USERBREAK when
// the user cancelled the folder question or pressed Escape during a draw (the run ends); or the
// code of the step that failed.
report::ResultCode AnalyseSurface(ddraw::IDirectDraw* directDraw, int directDrawState,
                                  ui::EditBox* resultWindow, const engine::SurfaceList& list,
                                  int index, engine::MeasurementSink* measurements = nullptr);

}  // namespace mpeg
