// The MPEG dialog: the surface types this adapter can create and the decoder can use, the
// surface analysis, the surface the decoder is to use by default, and the playback test. While it
// is open the decoder's driver library is loaded and the decoder's "Testmode" is 1.
#pragma once

#include <string>
#include <string_view>

#include "engine/surface_catalogue.h"
#include "mpeg/surface_analysis.h"
#include "platform/ui/ui.h"

namespace mpeg {

// The sub-key of the settings key with the dialog's window position and its in-output-window
// flag (the help topic is common::kHelpMpegDialog).
inline constexpr char kMpegSection[] = "VIDPROBE";

// Control ids.
inline constexpr int kSurfaceCombo = 1007;
inline constexpr int kTestButton = 1032;
inline constexpr int kAnalysisButton = 1033;
inline constexpr int kSetDefaultButton = 1034;
inline constexpr int kOptionsButton = 1005;

// The default surface holds at most this many characters.
inline constexpr size_t kDefaultSurfaceLength = 19;

// Keeps the types the decoder can use: a type name and an "MPEGFORMATS" value other than 0
// (a negative one stays; the analysis refuses it).
void FilterMpegSurfaces(engine::SurfaceList& list);

class MpegDialog : public ui::Dialog, public AnalysisHost {
 public:
  explicit MpegDialog(bool advice);
  ~MpegDialog() override;

  bool advice() const { return advice_; }
  bool playing() const { return playing_; }
  void SetPlaying(bool playing) { playing_ = playing; }
  bool inOutputWindow() const { return inOutputWindow_; }
  const std::string& defaultSurface() const { return defaultSurface_; }
  // The selected entry of the list, -1 when none.
  int Selection();
  ui::EditBox* Log();
  void UpdateMpegButtons();

  // AnalysisHost
  ui::EditBox* ResultWindow() override { return Log(); }
  const engine::SurfaceList& Surfaces() override { return surfaces_; }
  int SurfaceCount() override;
  bool AdviceMode() override { return advice_; }
  void AdoptWinner(int index, std::string_view typeName) override;
  void AnalysisDone() override;

  // The window of the test screen the video shows in when it plays inside the result window
  // (made for each play, gone when it ends).
  uintptr_t videoFrame = 0;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int notification) override;
  void OnDestroy() override;
  bool PreTranslateMessage(const ui::Message& message) override;

 private:
  void SetDefaultSurface();
  void Close();

  bool advice_;
  bool playing_ = false;
  bool mpegReady_ = false;
  bool inOutputWindow_ = false;
  bool driverLoaded_ = false;
  std::string defaultSurface_;
  engine::SurfaceList surfaces_;
};

}  // namespace mpeg
