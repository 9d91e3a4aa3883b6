// One benchmark run over one surface type: the memory test, then for every test mode of the
// configuration that fits the screen (and an overlay's stretch limits) the timed draw, plain and
// overlapped, and on the board maker's display driver with each of its interpolation filters;
// every step written into the result log. The report's wording is ReportDrawResult's.
#pragma once

#include <cstdint>

#include "engine/surface_catalogue.h"
#include "platform/abi/ddraw.h"
#include "report/result_codes.h"

namespace ui {
class EditBox;
}

namespace bench {

// Filter types of a measurement: the string of its line is 421 + the type.
inline constexpr int kNoFilter = 0;
inline constexpr int kFilterX = 1;
inline constexpr int kFilterY = 2;
inline constexpr int kFilterXY = 3;

// What a run works with: the dialog's DirectDraw object and its state, its surface list and its
// result log.
struct BenchmarkTarget {
  ddraw::IDirectDraw* directDraw = nullptr;
  int directDrawState = 0;  // engine::DirectDrawState
  const engine::SurfaceList* surfaces = nullptr;
  ui::EditBox* log = nullptr;
};

// Runs the benchmark of entry index of the surface list. selectedOnly: types not selected in
// "TESTFILES" are passed over without a word. *successCount grows by one for each test mode that
// ended well. ERR_USERBREAK when the user ended the run (Escape, or cancelling the folder
// question); otherwise the code of the type's last step.
report::ResultCode BenchmarkSurface(const BenchmarkTarget& target, int index, bool memoryTest,
                                    bool selectedOnly, int* successCount);

// Writes one measurement after its line's start: the message of a failure; or the frame time
// (at least 1 ms), the frames a second (">60" below 16.7 ms) and the processor's share at 25 and
// 30 frames a second (">100" beyond).
void ReportDrawResult(ui::EditBox* log, report::ResultCode code, double millisecondsPerFrame,
                      int filterType);

}  // namespace bench
