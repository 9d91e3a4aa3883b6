// The Benchmark dialog: the surface types the display driver can create, the benchmark over all,
// the selected or the active type, the capability details of the active type, and the result
// window with save and print.
#pragma once

#include <cstdint>

#include "engine/surface_catalogue.h"
#include "platform/abi/ddraw.h"
#include "platform/ui/ui.h"

namespace bench {

// The window position's sub-key of the settings key (the help topic is
// common::kHelpBenchmarkDialog).
inline constexpr char kBenchmarkSection[] = "BENCHMARK";

// Control ids.
inline constexpr int kSurfaceCombo = 1007;
inline constexpr int kRadioAllTypes = 1008;
inline constexpr int kRadioSelectedTypes = 1009;
inline constexpr int kRadioActiveType = 1010;
inline constexpr int kStartButton = 1011;
inline constexpr int kDetailsButton = 1021;
inline constexpr int kOptionsButton = 1005;

// The selection modes: which types a run benchmarks.
inline constexpr int32_t kAllTypes = 0;
inline constexpr int32_t kSelectedTypes = 1;
inline constexpr int32_t kActiveType = 2;

class BenchmarkDialog : public ui::Dialog {
 public:
  BenchmarkDialog();
  ~BenchmarkDialog() override;

  int32_t selectionMode() const { return selectionMode_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int notification) override;
  void OnDestroy() override;

 private:
  void UpdateControls();
  void Start();
  void ShowDetails();
  void ReleaseDirectDraw();

  int32_t selectionMode_ = kAllTypes;
  ddraw::IDirectDraw* directDraw_ = nullptr;
  int directDrawState_ = 0;
  engine::SurfaceList surfaces_;
};

}  // namespace bench
