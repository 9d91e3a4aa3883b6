// One measurement of a timed draw as the benchmark and the surface analysis take it, with the
// figures their reports show, for whoever wants the measurements as data besides the report's
// text (the full check report's JSON and CSV files).
#pragma once

#include <cstdint>
#include <string>

#include "platform/abi/ddraw.h"
#include "report/result_codes.h"

namespace engine {

// The figures a report line shows of a frame time.
struct DrawFigures {
  double milliseconds = 0;   // the frame time, at least 1 ms
  int framesPerSecond = 0;   // FramesPerSecond: at most 60
  bool atLeast = false;      // shown as ">60": the display's refresh is reached
  double measuredRate = 0;   // 1000 / milliseconds, not cut at the refresh
  int64_t cpuShareAt25 = 0;  // percent of the processor's time at 25 frames a second
  int64_t cpuShareAt30 = 0;  // and at 30 (shown as ">100" beyond 100)
};
DrawFigures FiguresOfDraw(double millisecondsPerFrame);

// What a measurement came to.
enum class MeasurementStatus {
  kMeasured,  // the draw ran: the figures count
  kFailed,    // a step failed: code and its message
  kSkipped,   // the mode was not run (beyond an overlay's stretch limits): the reason's text
};

// The filters of the board maker's display driver a draw ran with.
inline constexpr int kNoFilter = 0;
inline constexpr int kFilterX = 1;
inline constexpr int kFilterY = 2;
inline constexpr int kFilterXY = 3;

struct Measurement {
  enum class Check { kBenchmark, kAnalysis };
  Check check = Check::kBenchmark;
  std::string typeName;     // "OVL_YUY2"
  std::string description;  // the type's display text (single-byte, as the report writes it)
  int32_t mode = 0;         // n of the test mode MODE_n; 0 for a step before any mode
  int width = 0, height = 0;
  int variant = 0;  // kPlainDraw or kOverlappedDraw
  int filter = kNoFilter;
  MeasurementStatus status = MeasurementStatus::kMeasured;
  report::ResultCode code = 0;
  std::string message;  // the code's message, or the reason a mode was skipped
  DrawFigures figures;  // kMeasured only
};

// Receives the measurements of a run as they are taken.
class MeasurementSink {
 public:
  virtual void Record(const Measurement& measurement) = 0;

 protected:
  ~MeasurementSink() = default;
};

// The measurements of one surface type as data, sent to a sink (nothing without one).
class TypeRecorder {
 public:
  TypeRecorder(MeasurementSink* sink, Measurement::Check check, const ddraw::DDSURFACEDESC& entry);

  // The test mode the next measurements belong to.
  void AtMode(int32_t mode, int width, int height);
  // A timed draw: measured, or failed with its code.
  void Draw(int variant, int filter, report::ResultCode code, double milliseconds);
  // A step failed; a run the user ended (ERR_USERBREAK) is no failure and is not recorded.
  void Failed(report::ResultCode code, int variant = 0);
  // The mode was not run, for the reason of string id.
  void Skipped(uint16_t reason);

 private:
  void Send(const Measurement& measurement);

  MeasurementSink* sink_;
  Measurement base_;
};

}  // namespace engine
