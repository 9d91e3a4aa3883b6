// One benchmark run over one surface type: the memory test, then for every test mode of the
// configuration that fits the screen (and an overlay's stretch limits) the timed draw, plain and
// overlapped, and on the board maker's display driver with each of its interpolation filters;
// every step written into the result log. The report's wording is ReportDrawResult's.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/measurement.h"
#include "engine/surface_catalogue.h"
#include "platform/abi/ddraw.h"
#include "report/result_codes.h"

namespace ui {
class EditBox;
}

namespace bench {

// Filter types of a measurement: the string of its line is 421 + the type.
using engine::kFilterX;
using engine::kFilterXY;
using engine::kFilterY;
using engine::kNoFilter;

// What a run works with: the dialog's DirectDraw object and its state, its surface list and its
// result log.
struct BenchmarkTarget {
  ddraw::IDirectDraw* directDraw = nullptr;
  int directDrawState = 0;  // engine::DirectDrawState
  const engine::SurfaceList* surfaces = nullptr;
  ui::EditBox* log = nullptr;
  // Receives every measurement as data too (optional).
  engine::MeasurementSink* measurements = nullptr;
};

// Runs the benchmark of entry index of the surface list. selectedOnly: types not selected in
// "TESTFILES" are passed over without a word. *successCount grows by one for each test mode that
// ended well. ERR_USERBREAK when the user ended the run (Escape, or cancelling the folder
// question); otherwise the code of the type's last step.
report::ResultCode BenchmarkSurface(const BenchmarkTarget& target, int index, bool memoryTest,
                                    bool selectedOnly, int* successCount);

// The start of the Benchmark dialog's report: the header, which DirectDraw was found and the
// list of the types of "TESTFILENAMES" that it can create, with a line when there is none.
// The DirectDraw state (engine::DirectDrawState); *directDraw holds the object, which the caller
// releases; *listed is true when the list was built (it may be empty).
int OpenBenchmarkReport(ui::EditBox* log, ddraw::IDirectDraw** directDraw,
                        engine::SurfaceList& surfaces, bool* listed);

// A run over the first count types of the list, as the Benchmark dialog's start button runs all
// types (selectedOnly false) or the selected ones: the report header, then each type in turn
// (beforeType, when given, is told the index first) until the user ends the run; with
// selectedOnly and no type benchmarked, a line that says so. The last type's code.
report::ResultCode BenchmarkTypes(const BenchmarkTarget& target, int count, bool selectedOnly,
                                  const std::function<void(int index)>& beforeType = {});

// Writes one measurement after its line's start: the message of a failure; or the frame time
// (at least 1 ms), the frames a second (">60" below 16.7 ms) and the processor's share at 25 and
// 30 frames a second (">100" beyond).
void ReportDrawResult(ui::EditBox* log, report::ResultCode code, double millisecondsPerFrame,
                      int filterType);

}  // namespace bench
