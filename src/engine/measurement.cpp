/*
 * Turns frame times into report figures and packs them, with the surface type and mode set
 * earlier, into Measurement records for a sink; AtMode must come before the draws of each mode, as
 * every record is a copy of the base it fills.
 */
#include "engine/measurement.h"

#include "engine/surface_catalogue.h"
#include "engine/surface_types.h"
#include "engine/timed_draw.h"
#include "platform/strings.h"

namespace engine {

DrawFigures FiguresOfDraw(double milliseconds) {
  DrawFigures figures;
  // A frame never counts as faster than the tick counter can tell.
  figures.milliseconds = milliseconds < 1.0 ? 1.0 : milliseconds;
  figures.framesPerSecond = FramesPerSecond(figures.milliseconds);
  figures.atLeast = figures.framesPerSecond >= 60;
  figures.measuredRate = 1000.0 / figures.milliseconds;
  // Truncated toward zero: 12.5 ms gives 80 a second measured, 31 percent at 25 (a 40 ms frame)
  // and 37 at 30 (12.5 x 3.0003 = 37.50).
  figures.cpuShareAt25 = static_cast<int64_t>(figures.milliseconds * 2.5);
  figures.cpuShareAt30 = static_cast<int64_t>(figures.milliseconds * 3.0003000300030007);
  return figures;
}

TypeRecorder::TypeRecorder(MeasurementSink* sink, Measurement::Check check,
                           const ddraw::DDSURFACEDESC& entry)
    : sink_(sink) {
  // Without a sink nothing is filled in; every path ends at Send, which drops the record.
  if (sink_ == nullptr) return;
  base_.check = check;
  base_.typeName = SurfaceTypeName(entry);
  base_.description = SurfaceTypeDescription(entry, kSurfaceDisplayBuffer);
}

void TypeRecorder::AtMode(int32_t mode, int width, int height) {
  base_.mode = mode;
  base_.width = width;
  base_.height = height;
}

void TypeRecorder::Draw(int variant, int filter, report::ResultCode code, double milliseconds) {
  // A failed draw goes through Failed, so a user break is dropped there too.
  if (code != 0) return Failed(code, variant);
  Measurement m = base_;
  m.variant = variant;
  m.filter = filter;
  m.figures = FiguresOfDraw(milliseconds);
  Send(m);
}

void TypeRecorder::Failed(report::ResultCode code, int variant) {
  if (sink_ == nullptr || code == report::ERR_USERBREAK) return;
  Measurement m = base_;
  m.variant = variant;
  m.status = MeasurementStatus::kFailed;
  m.code = code;
  m.message = report::ResultMessage(code);
  Send(m);
}

void TypeRecorder::Skipped(uint16_t reason) {
  if (sink_ == nullptr) return;
  Measurement m = base_;
  m.status = MeasurementStatus::kSkipped;
  m.message = platform::resources::LoadString(reason, 150);
  Send(m);
}

void TypeRecorder::Send(const Measurement& measurement) {
  if (sink_ != nullptr) sink_->Record(measurement);
}

}  // namespace engine
