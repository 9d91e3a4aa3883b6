// The surface analysis: its arithmetic on its own (rating, sizes reached, the lead, the text
// limits), and whole runs on the emulated adapter with modelled timing, where every frame rate and
// so every report is exact: the thresholds, plain and overlapped draws, stretch limits, the winner
// rule, unfinished runs, advice mode, the filter mode, the number of draws, and what the delivered
// configuration recommends on each shipped adapter profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/config_file.h"
#include "common/decoder_key.h"
#include "common/dialog_support.h"
#include "common/settings.h"
#include "common/switch_flags.h"
#include "engine/display_escapes.h"
#include "engine/surface_catalogue.h"
#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/timed_draw.h"
#include "mpeg/surface_analysis.h"
#include "mpeg/surface_rating.h"
#include "platform/abi/filter_escape.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/ui/ui.h"
#include "support/adapter_machine.h"
#include "support/log_box.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using mpeg::ModeRating;
using testsupport::WriteFile;

// ---------------------------------------------------------------------------------------------
// The arithmetic.

// A frame time gives frames a second (60 below 16.7 ms), and they rate the mode.
TEST(SurfaceRating, FrameTimesRateTheMode) {
  struct Case {
    double milliseconds;
    int frames;
    ModeRating rating;
  };
  const Case cases[] = {
      {5.0, 60, ModeRating::kVeryGood},  {16.69, 60, ModeRating::kVeryGood},
      {16.7, 59, ModeRating::kGood},     {33.33, 30, ModeRating::kGood},
      {33.34, 29, ModeRating::kTooSlow}, {1000.0, 1, ModeRating::kTooSlow},
      {2000.0, 0, ModeRating::kTooSlow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.milliseconds);
    EXPECT_EQ(engine::FramesPerSecond(c.milliseconds), c.frames);
    EXPECT_EQ(mpeg::RateMode(c.frames), c.rating);
  }
}

// V grows with very good modes (and takes G along), G with good ones, each only when the new size
// is at least as large both ways; a type competes at a mode when G is that mode's size.
TEST(SurfaceRating, SizesReachedGrowBothWays) {
  struct Step {
    ModeRating rating;
    int width, height;
    bool competes;
    common::TestMode veryGood, good;
  };
  const Step steps[] = {
      {ModeRating::kVeryGood, 352, 288, true, {352, 288}, {352, 288}},
      {ModeRating::kGood, 640, 480, true, {352, 288}, {640, 480}},
      {ModeRating::kGood, 600, 600, false, {352, 288}, {640, 480}},  // narrower than G
      {ModeRating::kVeryGood, 320, 600, false, {352, 288}, {640, 480}},
      {ModeRating::kVeryGood, 768, 576, true, {768, 576}, {768, 576}},
      {ModeRating::kTooSlow, 1024, 768, false, {768, 576}, {768, 576}},
  };
  mpeg::ReachedSizes reached;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    EXPECT_EQ(reached.Take(s.rating, s.width, s.height), s.competes);
    EXPECT_EQ(reached.veryGood, s.veryGood);
    EXPECT_EQ(reached.good, s.good);
  }
}

// A higher mode always leads, a lower never; at the same mode only a strictly smaller score.
TEST(SurfaceRating, TheLeadGoesToTheHigherModeThenTheSmallerScore) {
  struct Case {
    int32_t bestMode, bestScore, mode, score;
    bool leads;
  };
  const Case cases[] = {
      {-1, 0, 1, 1000000, true}, {3, 100, 3, 50, true},   {3, 50, 3, 100, false},
      {3, 50, 3, 50, false},     {3, 1, 4, 999999, true}, {4, 999999, 3, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bestMode) + "/" + std::to_string(c.bestScore) + " against " +
                 std::to_string(c.mode) + "/" + std::to_string(c.score));
    EXPECT_EQ(mpeg::TakesTheLead(c.bestMode, c.bestScore, c.mode, c.score), c.leads);
  }
  EXPECT_EQ(mpeg::Score(50, 2), 100);
  EXPECT_EQ(mpeg::Score(60, std::numeric_limits<int32_t>::max()),
            std::numeric_limits<int32_t>::max());
}

// The description with ": " holds 79 characters, a type name 39, the advice text 300.
TEST(SurfaceRating, TextsAreCutToTheirFields) {
  struct Case {
    size_t description;
    std::string label;  // what follows the description's 'd's
  };
  const Case cases[] = {{10, ": "}, {77, ": "}, {78, ":"}, {79, ""}, {120, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const size_t kept = std::min<size_t>(c.description, mpeg::kDescriptionLimit);
    EXPECT_EQ(mpeg::DescriptionLabel(std::string(c.description, 'd')),
              std::string(kept, 'd') + c.label);
  }
  EXPECT_EQ(mpeg::CutText(std::string(40, 'n'), mpeg::kTypeNameLimit), std::string(39, 'n'));
  EXPECT_EQ(mpeg::CutText("OVL_YUY2", mpeg::kTypeNameLimit), "OVL_YUY2");

  EXPECT_EQ(mpeg::AdviceText("Use ", "Overlay: ", "up to 1x1.", "Rerun."),
            "Use Overlay: \nup to 1x1.\n\nRerun.");
  const std::string rerun(200, 'r');
  const std::string advice = mpeg::AdviceText(std::string(100, 'a'), "Overlay: ", "up to", rerun);
  EXPECT_EQ(advice, (std::string(100, 'a') + "Overlay: \nup to\n\n" + rerun).substr(0, 300));
}

// ---------------------------------------------------------------------------------------------
// Whole runs on the emulated adapter.

// The screen of the profile in use, an Escape key a test can hold down (and the board maker's
// filter mode each time the timed draw looks at it), the message boxes shown and the answer to
// the folder question.
class AnalysisBackend final : public ui::Backend {
 public:
  struct Box {
    std::string text, caption;
    unsigned style = 0;
  };
  ui::ScreenInfo screen{1024, 768, 16};
  bool escapeDown = false;
  bool watchFilterMode = false;
  std::set<uint32_t> filterModesWhileDrawing;
  std::vector<Box> boxes;
  int folderQuestions = 0;
  std::string folderAnswer;  // empty: the question is cancelled

  ui::ScreenInfo Screen() override { return screen; }
  bool IsKeyDown(int key) override {
    uint32_t mode = 0;
    if (watchFilterMode && engine::GetFilterMode(&mode)) filterModesWhileDrawing.insert(mode);
    return key == ui::VK_ESCAPE && escapeDown;
  }
  void DialogOpened(ui::Dialog&) override {}
  void DialogClosed(ui::Dialog&) override {}
  void RunModalLoop(ui::Dialog&) override {}
  int MessageBox(ui::Dialog*, std::string_view text, std::string_view caption,
                 unsigned style) override {
    boxes.push_back({std::string(text), std::string(caption), style});
    return platform::kIdOk;
  }
  bool ChooseFile(ui::Dialog*, const ui::FileChooser& request, std::string* path) override {
    ++folderQuestions;
    EXPECT_TRUE(request.folder);
    EXPECT_EQ(request.title, "Select path of test pictures");
    if (folderAnswer.empty()) return false;
    *path = folderAnswer;
    return true;
  }
  bool Help(ui::Dialog*, std::string_view, uint32_t, uint32_t) override { return false; }
};

// The MPEG dialog as far as the analysis sees it: its result window and surface list, and what
// the analysis tells it.
class FakeHost final : public mpeg::AnalysisHost {
 public:
  testsupport::LogBox log;
  engine::SurfaceList surfaces;
  bool advice = false;
  std::vector<std::pair<int, std::string>> adopted;
  int done = 0;

  ui::EditBox* ResultWindow() override { return &log.box(); }
  const engine::SurfaceList& Surfaces() override { return surfaces; }
  int SurfaceCount() override { return surfaces.Count(); }
  bool AdviceMode() override { return advice; }
  void AdoptWinner(int index, std::string_view typeName) override {
    adopted.emplace_back(index, std::string(typeName));
  }
  void AnalysisDone() override { ++done; }
};

struct ProfileScreen {
  const char* profile;
  ui::ScreenInfo screen;
};
const ProfileScreen kScreens[] = {
    {"TAVO.INI", {1024, 768, 16}},     {"TAVOFRAG.INI", {1024, 768, 16}},
    {"GENERIC.INI", {800, 600, 32}},   {"NOOVERLAY.INI", {1024, 768, 16}},
    {"SMALLVRAM.INI", {800, 600, 16}}, {"PAL8.INI", {800, 600, 8}},
    {"PAL4.INI", {640, 480, 4}},
};

// The descriptions of the types, as each block starts.
const std::string kOvlYuy2 = "Overlay, 16 bit, YUY2";
const std::string kOvlUyvy = "Overlay, 16 bit, UYVY";
const std::string kOffYuy2 = "Offscreen, 16 bit, YUY2";
const std::string kOffUyvy = "Offscreen, 16 bit, UYVY";
const std::string kOff565 = "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB";
const std::string kOff555 = "Offscreen, 16 bit, RGB, XRRRRRGGGGGBBBBB";
const std::string kOff888 = "Offscreen, 24 bit, RGB, RRRRRRRRGGGGGGGGBBBBBBBB";
const std::string kOffX888 = "Offscreen, 32 bit, RGB, XXXXXXXXRRRRRRRRGGGGGGGGBBBBBBBB";

const std::string kRule = "==============================================================";

std::string Header(const ui::ScreenInfo& s) {
  return "----------- TAVO DirectDraw  and MPEG Testing Utility -----------\r\n"
         "Screen resolution: " +
         std::to_string(s.width) + " x " + std::to_string(s.height) +
         ", color depth: " + std::to_string(s.bitsPerPixel) + " bits.\r\n" + kRule + "\r\n\r\n";
}
// A type's block that ran to its end: its head, its lines, the summary and the release.
std::string Block(const std::string& description, const std::string& summary,
                  const std::string& lines = "") {
  return description + ": \r\n" + lines + summary + "\r\n\r\n-- Surface release\r\n";
}
// A type's block that ended early.
std::string Stopped(const std::string& description, const std::string& lines) {
  return description + ": \r\n" + lines;
}
std::string VeryGood(const std::string& size) {
  return "Very good frame rate up to " + size + " pixel.";
}
std::string Good(const std::string& size) {
  return "Good frame rate up to " + size + " pixel.";
}
const std::string kNoGood = "No resolution with good frame rate.";
const std::string kEnd = kRule + "\r\n\r\n";
const std::string kUncompleted = "Test is uncompleted.\r\n\r\n";
const std::string kNotCompatible =
    "Your graphics adapter or the installed DirectDraw is not compatible with the TAVO MPEG "
    "decoder.";
std::string Recommended(const std::string& description, const std::string& size) {
  return "Your graphics adapter cooperates with the TAVO MPEG decoder. \r\nRecommended Mode is " +
         description + ": \r\nup to " + size + " pixel with good frame rate.\r\n\r\n";
}
const std::string kVxdMissing =
    "Error -203: Error opening VxD: TM_VXD.VXD.\r\nFragmentation test of video memory not "
    "possible.\r\n\r\n";

// A type of a configuration of a test's own: its name, picture file and "MPEGFORMATS" value.
struct Type {
  std::string name, picture, weight;
};

// A configuration with the types (all selected) and the test modes given.
std::string Config(const std::vector<Type>& types, const std::vector<std::string>& modes) {
  std::string names = "[TESTFILENAMES]\r\n", files = "[TESTFILES]\r\n",
              weights = "[MPEGFORMATS]\r\n";
  for (const Type& t : types) {
    names += t.name + "=" + t.picture + "\r\n";
    if (!t.picture.empty()) files += t.name + "=" + t.picture + "\r\n";
    weights += t.name + "=" + t.weight + "\r\n";
  }
  std::string testModes = "[TESTMODES]\r\nNUMBERS=" + std::to_string(modes.size()) + "\r\n";
  for (size_t i = 0; i < modes.size(); ++i)
    testModes += "MODE_" + std::to_string(i + 1) + "=" + modes[i] + "\r\n";
  return names + files + weights + testModes;
}

class SurfaceAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::resources::OverrideLanguage(platform::resources::Language::English);
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    common::SetConfigFilePath(dir_.Join("VIDPROBE.INI"));
    common::SetSettingString("OPTIONS", "TESTFILEPATH", kPictures);
    fs::copy_file(VIDPROBE_VXD_MODULE, machine_.system() + "/TM_VXD.VXD",
                  fs::copy_options::overwrite_existing);
    ui::SetBackend(&backend_);
  }
  void TearDown() override {
    Stop();
    ui::SetBackend(nullptr);
    platform::registry::CloseDatabase();
    common::SetConfigFilePath(std::string());
    platform::resources::OverrideLanguage(std::nullopt);
  }

  void Configure(const std::string& text) { WriteFile(dir_.Join("VIDPROBE.INI"), text); }
  void ConfigureDelivered() {
    fs::copy_file(std::string(VIDPROBE_PROGRAM_DIR) + "/VIDPROBE.INI", dir_.Join("VIDPROBE.INI"),
                  fs::copy_options::overwrite_existing);
  }

  // Starts the engine on a shipped profile with modelled timing and the changes given (each text
  // replaced once), and fills the host's list as the MPEG dialog does: the types of
  // "TESTFILENAMES" that can be created and have an "MPEGFORMATS" value other than 0.
  void Start(const std::string& profile,
             const std::vector<std::pair<std::string, std::string>>& changes = {},
             const common::SwitchFlags& switches = {}) {
    std::string text = testsupport::ReadFile(machine_.system() + "/" + profile);
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"Mode=real", "Mode=modelled"}}) {
      text.replace(text.find(from), from.size(), to);
    }
    for (const auto& [from, to] : changes) {
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    WriteFile(machine_.system() + "/MODELLED.INI", text);
    machine_.Select("MODELLED.INI");
    for (const ProfileScreen& s : kScreens) {
      if (profile == s.profile) backend_.screen = s.screen;
    }
    ASSERT_EQ(engine::InitTestEngine(0, switches), 0);
    ddraw::IDirectDraw* directDraw = nullptr;
    if (engine::OpenDirectDraw(&directDraw) == engine::kDirectDrawNotFound) return;
    engine::SurfaceList all;
    ASSERT_EQ(engine::BuildSurfaceList(directDraw, all, "TESTFILENAMES", nullptr), 0);
    directDraw->Release();
    for (const ddraw::DDSURFACEDESC& desc : all.Entries()) {
      if (common::ReadMpegFormatWeight(engine::SurfaceTypeName(desc)) != 0) {
        ASSERT_EQ(host_.surfaces.Append(desc), 0);
      }
    }
  }
  void Stop() {
    host_.surfaces.Reset();
    engine::ExitTestEngine();
  }
  // Runs the analysis on a fresh result window and list state; the report.
  std::string Run() {
    host_.log.box().SetText("");
    host_.adopted.clear();
    host_.done = 0;
    backend_.boxes.clear();
    mpeg::RunSurfaceAnalysis(host_);
    return host_.log.text();
  }

  const std::string kPictures = std::string(VIDPROBE_PROGRAM_DIR) + "/PICTURES";
  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  testsupport::TempDir dir_;
  AnalysisBackend backend_;
  FakeHost host_;
};

// The thresholds, from an overlay whose every frame costs exactly the time given: 16.69 ms is very
// good, 16.7 ms good (59 frames a second), 33.33 ms good (30), 33.34 ms too slow (29), which ends
// the type's modes (the stretch check of the next mode is not reached) and leaves no winner.
TEST_F(SurfaceAnalysisTest, FrameRateThresholds) {
  struct Case {
    const char* overhead;  // microseconds a call, the whole cost of a frame
    std::string summary;
    bool nextModeReached;
    int32_t score;  // frames a second x weight 2; 0: no winner
  };
  const Case cases[] = {
      {"16690", VeryGood("352x288"), true, 120},
      {"16700", Good("352x288"), true, 118},
      {"33330", Good("352x288"), true, 60},
      {"33340", kNoGood, false, 0},
  };
  Configure(Config({{"OVL_YUY2", "YUY2.DAT", "2"}}, {"352 x 288", "1024 x 768"}));
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overhead);
    Start("TAVO.INI", {{"Overhead=20", std::string("Overhead=") + c.overhead}});
    const std::string refused =
        c.nextModeReached
            ? "Testmode 1024 x 768 : Picture size exceeds maximum overlay stretch.\r\n"
            : "";
    const std::string verdict =
        c.score != 0 ? Recommended(kOvlYuy2, "352x288") : kNotCompatible + "\r\n\r\n";
    EXPECT_EQ(Run(),
              Header(backend_.screen) + Block(kOvlYuy2, c.summary, refused) + kEnd + verdict);
    EXPECT_EQ(mpeg::LastAnalysis().bestScore, c.score);
    EXPECT_EQ(mpeg::LastAnalysis().bestMode, c.score != 0 ? 1 : -1);
    Stop();
  }
}

// The slower of the plain and the overlapped draw rates a mode: an off-screen type whose plain
// draw takes 16.7 ms (59 frames a second) is good even though its overlapped draw, with five
// windows over part of the picture, makes 60. Its score is that of the last draw, the overlapped.
TEST_F(SurfaceAnalysisTest, TheSlowerDrawRatesTheMode) {
  Configure(Config({{"OFF_5R6G5B", "RGB565.DAT", "3"}}, {"352 x 288"}));
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 100);
  // A frame: 11632 us and 405504 bytes at 80 bytes a microsecond, 16700 us in all.
  Start("TAVO.INI", {{"Overhead=20", "Overhead=11632"}});
  EXPECT_EQ(Run(), Header(backend_.screen) + Block(kOff565, Good("352x288")) + kEnd +
                       Recommended(kOff565, "352x288"));
  EXPECT_EQ(mpeg::LastAnalysis().bestScore, 60 * 3);
}

// An overlay is drawn only at the modes its stretch limits allow: the board maker's 1 to 2.5
// times the picture, or without DDCAPS_OVERLAYSTRETCH exactly the picture's 352 x 288.
TEST_F(SurfaceAnalysisTest, AnOverlayIsDrawnWithinItsStretchLimits) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> changes;
    std::string lines;
    std::string size;
  };
  const std::string below = "Picture size below minimum overlay stretch.\r\n";
  const std::string above = "Picture size exceeds maximum overlay stretch.\r\n";
  const Case cases[] = {
      {"stretching",
       {},
       "Testmode 320 x 240 : " + below + "Testmode 1024 x 768 : " + above,
       "704x576"},
      {"not stretching",
       {{"Stretch=yes\nMinStretch=1000\nMaxStretch=2500", "Stretch=no"}},
       "Testmode 320 x 240 : " + below + "Testmode 354 x 288 : " + above +
           "Testmode 704 x 576 : " + above + "Testmode 1024 x 768 : " + above,
       "352x288"},
  };
  Configure(Config({{"OVL_YUY2", "YUY2.DAT", "1"}},
                   {"320 x 240", "352 x 288", "354 x 288", "704 x 576", "1024 x 768"}));
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start("TAVO.INI", c.changes);
    const std::string verdict = Recommended(kOvlYuy2, c.size);
    EXPECT_EQ(Run(), Header(backend_.screen) + Block(kOvlYuy2, VeryGood(c.size), c.lines) + kEnd +
                         verdict);
    Stop();
  }
}

// The winner: at the same mode the smaller frames x weight, whatever the order of the list, the
// one listed first when the scores are equal; a type that reaches a higher mode whatever the
// scores, listed before or after. The winner is the dialog's default and the decoder's surface.
TEST_F(SurfaceAnalysisTest, TheWinnerIsTheHigherModeThenTheSmallerScore) {
  // Overlays at 20 ms a frame, 50 frames a second, good up to mode 3. With 30 bytes a
  // microsecond an off-screen type is good up to mode 2 (640 x 480) and too slow at mode 3.
  const std::vector<std::pair<std::string, std::string>> overlays50 = {
      {"Overhead=20", "Overhead=20000"}};
  const std::vector<std::pair<std::string, std::string>> slowBlitter = {
      {"Bandwidth=80", "Bandwidth=30"}};
  const std::string off = Block(kOff565,
                                "Very good frame rate up to 352x288 pixel and \r\ngood "
                                "frame rate up to 640x480 pixel.");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<Type> types;
    std::string blocks;
    int index;
    std::string winner, description;
    int32_t score;
  };
  const Case cases[] = {
      {"weights 2 and 1",
       overlays50,
       {{"OVL_YUY2", "YUY2.DAT", "2"}, {"OVL_UYVY", "UYVY.DAT", "1"}},
       Block(kOvlYuy2, Good("768x576")) + Block(kOvlUyvy, Good("768x576")),
       1,
       "OVL_UYVY",
       kOvlUyvy,
       50},
      {"weights 1 and 2",
       overlays50,
       {{"OVL_YUY2", "YUY2.DAT", "1"}, {"OVL_UYVY", "UYVY.DAT", "2"}},
       Block(kOvlYuy2, Good("768x576")) + Block(kOvlUyvy, Good("768x576")),
       0,
       "OVL_YUY2",
       kOvlYuy2,
       50},
      {"listed the other way",
       overlays50,
       {{"OVL_UYVY", "UYVY.DAT", "2"}, {"OVL_YUY2", "YUY2.DAT", "1"}},
       Block(kOvlUyvy, Good("768x576")) + Block(kOvlYuy2, Good("768x576")),
       1,
       "OVL_YUY2",
       kOvlYuy2,
       50},
      {"equal scores",
       overlays50,
       {{"OVL_UYVY", "UYVY.DAT", "1"}, {"OVL_YUY2", "YUY2.DAT", "1"}},
       Block(kOvlUyvy, Good("768x576")) + Block(kOvlYuy2, Good("768x576")),
       0,
       "OVL_UYVY",
       kOvlUyvy,
       50},
      {"higher mode listed after",
       slowBlitter,
       {{"OFF_5R6G5B", "RGB565.DAT", "1"}, {"OVL_YUY2", "YUY2.DAT", "1000"}},
       off + Block(kOvlYuy2, VeryGood("768x576")),
       1,
       "OVL_YUY2",
       kOvlYuy2,
       60000},
      {"higher mode listed first",
       slowBlitter,
       {{"OVL_YUY2", "YUY2.DAT", "1000"}, {"OFF_5R6G5B", "RGB565.DAT", "1"}},
       Block(kOvlYuy2, VeryGood("768x576")) + off,
       0,
       "OVL_YUY2",
       kOvlYuy2,
       60000},
  };
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::DecoderKey().SetSurface("PRI_5R6G5B");
    Configure(Config(c.types, {"352 x 288", "640 x 480", "768 x 576"}));
    Start("TAVO.INI", c.changes);
    EXPECT_EQ(Run(),
              Header(backend_.screen) + c.blocks + kEnd + Recommended(c.description, "768x576"));
    const mpeg::AnalysisResult& result = mpeg::LastAnalysis();
    EXPECT_EQ(result.bestMode, 3);
    EXPECT_EQ(result.bestSurface, c.index);
    EXPECT_EQ(result.bestScore, c.score);
    EXPECT_EQ(result.bestTypeName, c.winner);
    EXPECT_EQ(result.bestDescription, c.description + ": ");
    EXPECT_EQ(host_.adopted, (std::vector<std::pair<int, std::string>>{{c.index, c.winner}}));
    EXPECT_EQ(common::DecoderKey().Surface(), c.winner);
    EXPECT_EQ(host_.done, 1);
    Stop();
  }
}

// A run where a type fails says so, and still recommends the winner among the others; a run
// where every type fails says only that: no verdict, and "Surface" stays as it was. A type
// whose weight is not above 0 is not supported.
TEST_F(SurfaceAnalysisTest, AnUncompletedRunRecommendsOnlyAWinnerItFound) {
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 2);
  common::DecoderKey().SetSurface("PRI_5R6G5B");
  Configure(
      Config({{"OFF_5R6G5B", "RGB565.DAT", "-1"}, {"OVL_YUY2", "YUY2.DAT", "1"}}, {"352 x 288"}));
  Start("TAVO.INI");
  EXPECT_EQ(Run(), Header(backend_.screen) + Stopped(kOff565, "Action not supported.\r\n") +
                       Block(kOvlYuy2, VeryGood("352x288")) + kEnd + kUncompleted +
                       Recommended(kOvlYuy2, "352x288"));
  EXPECT_EQ(common::DecoderKey().Surface(), "OVL_YUY2");
  EXPECT_EQ(host_.adopted.size(), 1u);
  Stop();

  common::DecoderKey().SetSurface("PRI_5R6G5B");
  Start("TAVOFRAG.INI");
  const std::string fragmented =
      "Error -202: Memory (at address 0xE0270000) is fragmented.\r\n\r\n";
  EXPECT_EQ(Run(), Header(backend_.screen) + Stopped(kOff565, "Action not supported.\r\n") +
                       Stopped(kOvlYuy2, fragmented) + kEnd + kUncompleted);
  EXPECT_EQ(mpeg::LastAnalysis().bestMode, -1);
  EXPECT_EQ(common::DecoderKey().Surface(), "PRI_5R6G5B");
  EXPECT_TRUE(host_.adopted.empty());
  EXPECT_EQ(host_.done, 1);
}

// Advice mode: the verdict goes into a box titled with the program's name instead of the log
// (the recommendation, or that nothing fits); a run that failed shows no box. The dialog is told
// each time that the run is over.
TEST_F(SurfaceAnalysisTest, AdviceModeShowsTheVerdictInABox) {
  struct Case {
    const char* name;
    const char* profile;
    std::vector<std::string> modes;
    std::string blocks;
    std::vector<std::string> boxes;
    std::string surface;
  };
  const Case cases[] = {
      {"winner",
       "TAVO.INI",
       {"352 x 288", "640 x 480"},
       Block(kOvlYuy2, VeryGood("640x480")) + kEnd,
       {"Your graphics adapter cooperates with the TAVO MPEG decoder. \r\nRecommended Mode is "
        "Overlay, 16 bit, YUY2: \nup to 640x480 pixel with good frame rate.\n\nIf you change the "
        "color depth please rerun Vidprobe."},
       "OVL_YUY2"},
      // No test mode: nothing to rate, no winner.
      {"no test mode", "TAVO.INI", {}, Block(kOvlYuy2, kNoGood) + kEnd, {kNotCompatible}, "-"},
      {"failed",
       "TAVOFRAG.INI",
       {"352 x 288"},
       Stopped(kOvlYuy2, "Error -202: Memory (at address 0xE0270000) is fragmented.\r\n\r\n") +
           kEnd + kUncompleted,
       {},
       "-"},
  };
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 2);
  host_.advice = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::DecoderKey().SetSurface("-");
    Configure(Config({{"OVL_YUY2", "YUY2.DAT", "1"}}, c.modes));
    Start(c.profile);
    EXPECT_EQ(Run(), Header(backend_.screen) + c.blocks);
    std::vector<std::string> texts;
    for (const AnalysisBackend::Box& box : backend_.boxes) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, common::ApplicationTitle());  // the program file's name
      EXPECT_EQ(box.style, platform::kMbIconInformation);
    }
    EXPECT_EQ(texts, c.boxes);
    EXPECT_EQ(common::DecoderKey().Surface(), c.surface);
    EXPECT_EQ(host_.done, 1);
    Stop();
  }
}

// Without DirectDraw the run says so and stops: no verdict, no box even in advice mode, and the
// dialog is not told (it stays as it is).
TEST_F(SurfaceAnalysisTest, WithoutDirectDrawTheRunStops) {
  fs::remove(machine_.system() + "/DDRAW.DLL");
  Configure(Config({{"OVL_YUY2", "YUY2.DAT", "1"}}, {"352 x 288"}));
  common::DecoderKey().SetSurface("OFF_YUY2");
  Start("TAVO.INI");
  host_.advice = true;
  EXPECT_EQ(Run(), Header(backend_.screen) + "DirectDraw not found.\r\n" + kEnd);
  EXPECT_TRUE(backend_.boxes.empty());
  EXPECT_EQ(host_.done, 0);
  EXPECT_EQ(common::DecoderKey().Surface(), "OFF_YUY2");
}

// One type alone: without a weight above 0 it is not supported; without a picture entry it is
// not supported either; neither is drawn.
TEST_F(SurfaceAnalysisTest, ATypeWithoutAWeightOrAPictureIsNotSupported) {
  struct Case {
    Type type;
    report::ResultCode code;
    std::string log;
  };
  const Case cases[] = {
      {{"OFF_5R6G5B", "RGB565.DAT", "0"},
       ddraw::E_NOTIMPL,
       kOff565 + ": \r\nAction not supported.\r\n"},
      {{"OFF_5R6G5B", "RGB565.DAT", "-3"},
       ddraw::E_NOTIMPL,
       kOff565 + ": \r\nAction not supported.\r\n"},
      {{"OFF_5R6G5B", "", "5"},
       report::ERR_FILENOTFOUND,
       kOff565 + ": \r\nAction not supported.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.weight + " " + c.type.picture);
    Configure(Config({c.type}, {"352 x 288"}));
    Start("TAVO.INI");
    ddraw::IDirectDraw* directDraw = nullptr;
    const int state = engine::OpenDirectDraw(&directDraw);
    engine::SurfaceList list;
    ASSERT_EQ(engine::BuildSurfaceList(directDraw, list, "TESTFILENAMES", nullptr), 0);
    testsupport::LogBox log;
    EXPECT_EQ(mpeg::AnalyseSurface(directDraw, state, &log.box(), list, 0), c.code);
    EXPECT_EQ(log.text(), c.log);
    directDraw->Release();
    Stop();
  }
}

// The user ends the run by cancelling the folder question or with Escape during a draw: no
// further type is analysed, the run is uncompleted, and a winner found before is still
// recommended. A folder chosen that lacks the file names the file and goes on.
TEST_F(SurfaceAnalysisTest, TheUserEndsTheRun) {
  testsupport::TempDir other;
  fs::copy_file(kPictures + "/YUY2.DAT", other.Join("YUY2.DAT"));
  const std::string missing =
      "File not found: \r\n" + other.path() + "/NOSUCH.DAT\r\n\r\n";  // where the user pointed
  struct Case {
    const char* name;
    std::string folderAnswer;
    bool escape;
    std::string report;
    int folderQuestions;
  };
  const Case cases[] = {
      {"folder question cancelled", "", false,
       Block(kOvlYuy2, VeryGood("352x288")) + Stopped(kOff565, "") + kEnd + kUncompleted +
           Recommended(kOvlYuy2, "352x288"),
       1},
      {"another folder", other.path(), false,
       Block(kOvlYuy2, VeryGood("352x288")) + Stopped(kOff565, missing) +
           Block(kOffYuy2, VeryGood("352x288")) + kEnd + kUncompleted +
           Recommended(kOvlYuy2, "352x288"),
       1},
      {"escape", "", true, Block(kOvlYuy2, "Error -4: User break.") + kEnd + kUncompleted, 0},
  };
  Configure(Config({{"OVL_YUY2", "YUY2.DAT", "1"},
                    {"OFF_5R6G5B", "NOSUCH.DAT", "2"},
                    {"OFF_YUY2", "YUY2.DAT", "3"}},
                   {"352 x 288"}));
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 2);
  Start("TAVO.INI");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::SetSettingString("OPTIONS", "TESTFILEPATH", kPictures);
    backend_.folderAnswer = c.folderAnswer;
    backend_.escapeDown = c.escape;
    backend_.folderQuestions = 0;
    EXPECT_EQ(Run(), Header(backend_.screen) + c.report);
    EXPECT_EQ(backend_.folderQuestions, c.folderQuestions);
  }
}

// On the board maker's driver each draw of an off-screen or overlay type runs without
// interpolation, and the driver's own filter mode is back after; a primary is drawn as the
// driver stands.
TEST_F(SurfaceAnalysisTest, DrawsRunWithoutTheDriversFilters) {
  struct Case {
    Type type;
    std::set<uint32_t> whileDrawing;
  };
  const Case cases[] = {
      {{"OVL_YUY2", "YUY2.DAT", "1"}, {0}},
      {{"OFF_YUY2", "YUY2.DAT", "1"}, {0}},
      {{"PRI_5R6G5B", "RGB565.DAT", "1"}, {filter_escape::kFilterX}},
  };
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.name);
    Configure(Config({c.type}, {"352 x 288"}));
    Start("TAVO.INI");
    ASSERT_TRUE(engine::SetFilterMode(filter_escape::kFilterX));
    backend_.watchFilterMode = true;
    backend_.filterModesWhileDrawing.clear();
    EXPECT_NE(Run().find("Very good frame rate up to 352x288 pixel."), std::string::npos);
    backend_.watchFilterMode = false;
    EXPECT_EQ(backend_.filterModesWhileDrawing, c.whileDrawing);
    uint32_t mode = 0;
    ASSERT_TRUE(engine::GetFilterMode(&mode));
    EXPECT_EQ(mode, filter_escape::kFilterX);
    Stop();
  }
}

// "NMBTESTDRAWS" frames a draw, at least one: a run takes exactly the time of its frames more
// (overlay frames of 10 ms, two draws at one mode) than a run of one frame a draw.
TEST_F(SurfaceAnalysisTest, EachDrawHasAtLeastOneFrame) {
  Configure(Config({{"OVL_YUY2", "YUY2.DAT", "1"}}, {"352 x 288"}));
  Start("TAVO.INI", {{"Overhead=20", "Overhead=10000"}});
  auto elapsed = [&](int draws) {
    common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", draws);
    const uint32_t start = platform::GetTickCount();
    Run();
    return platform::GetTickCount() - start;
  };
  const uint32_t one = elapsed(1);
  EXPECT_EQ(elapsed(0), one);
  EXPECT_EQ(elapsed(-3), one);
  EXPECT_EQ(elapsed(4), one + 2 * 3 * 10);
}

// What the delivered configuration recommends on each shipped adapter profile (ten frames a
// draw): on the board maker's adapter the YUY2 overlay; nothing where the video memory is
// fragmented or where the board's device cannot vouch for it (no board maker's driver); nothing
// where no type is usable. With DEBUG, which leaves the memory test out, the weights choose on
// the other adapters too: the YUY2 overlay where there is one, else the YUY2 off-screen type.
TEST_F(SurfaceAnalysisTest, TheDeliveredConfigurationOnEachShippedProfile) {
  const std::string fragmented =
      "Error -202: Memory (at address 0xE0270000) is fragmented.\r\n\r\n";
  const std::vector<std::string> all = {kOvlYuy2, kOvlUyvy, kOffYuy2, kOffUyvy,
                                        kOff565,  kOff555,  kOff888,  kOffX888};
  const std::vector<std::string> noOverlays = {kOffYuy2, kOffUyvy, kOff565,
                                               kOff555,  kOff888,  kOffX888};
  const std::vector<std::string> small = {kOvlYuy2, kOvlUyvy, kOffYuy2, kOffUyvy,
                                          kOff565,  kOff555,  kOff888};  // no 32-bit surface fits
  const std::vector<std::string> generic = {kOvlYuy2, kOffYuy2, kOffUyvy, kOff565,
                                            kOff555,  kOff888,  kOffX888};  // one overlay format
  auto each = [](const std::vector<std::string>& types, auto block) {
    std::string text;
    for (const std::string& t : types) text += block(t);
    return text;
  };
  auto failing = [&](const std::vector<std::string>& types, const std::string& error) {
    return each(types, [&](const std::string& t) { return Stopped(t, error); });
  };
  const std::string traced = "Primary surface created\r\n";  // the engine's DEBUG trace
  auto good = [&](const std::vector<std::string>& types, const std::string& summary,
                  const std::string& lines = "") {
    return each(types, [&](const std::string& t) { return Block(t, summary, lines); });
  };
  struct Case {
    const char* profile;
    bool debug;
    std::string blocks;
    std::string verdict;
    std::string surface;  // "Surface" after (it was "-")
  };
  const std::string smallOffscreen =
      "Very good frame rate up to 352x288 pixel and \r\ngood frame rate up to 640x480 pixel.";
  const std::string genericOffscreen16 =
      "Very good frame rate up to 352x288 pixel and \r\ngood frame rate up to 768x576 pixel.";
  const Case cases[] = {
      {"TAVO.INI", false, good(all, VeryGood("768x576")), Recommended(kOvlYuy2, "768x576"),
       "OVL_YUY2"},
      {"TAVOFRAG.INI", false, failing(all, fragmented), kUncompleted, "-"},
      {"GENERIC.INI", false, failing(generic, kVxdMissing), kUncompleted, "-"},
      {"NOOVERLAY.INI", false, failing(noOverlays, kVxdMissing), kUncompleted, "-"},
      {"SMALLVRAM.INI", false, failing(small, kVxdMissing), kUncompleted, "-"},
      {"PAL8.INI", false, failing({kOvlYuy2}, kVxdMissing), kUncompleted, "-"},
      {"PAL4.INI", false, "", kNotCompatible + "\r\n\r\n", "-"},
      {"GENERIC.INI", true,
       good({kOvlYuy2}, VeryGood("768x576"), traced) +
           good({kOffYuy2, kOffUyvy, kOff565, kOff555}, genericOffscreen16, traced) +
           good({kOff888, kOffX888}, smallOffscreen, traced),
       Recommended(kOvlYuy2, "768x576"), "OVL_YUY2"},
      {"NOOVERLAY.INI", true, good(noOverlays, VeryGood("768x576"), traced),
       Recommended(kOffYuy2, "768x576"), "OFF_YUY2"},
      {"SMALLVRAM.INI", true,
       good({kOvlYuy2, kOvlUyvy}, VeryGood("768x576"), traced) +
           good({kOffYuy2, kOffUyvy, kOff565, kOff555}, smallOffscreen, traced) +
           good({kOff888}, Good("640x480"), traced),
       Recommended(kOvlYuy2, "768x576"), "OVL_YUY2"},
      {"PAL8.INI", true, good({kOvlYuy2}, VeryGood("768x576"), traced),
       Recommended(kOvlYuy2, "768x576"), "OVL_YUY2"},
  };
  ConfigureDelivered();
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.debug ? " DEBUG" : ""));
    common::DecoderKey().SetSurface("-");
    common::SwitchFlags switches;
    switches.debug = c.debug ? 1 : 0;
    Start(c.profile, {}, switches);
    EXPECT_EQ(Run(), Header(backend_.screen) + c.blocks + kEnd + c.verdict);
    EXPECT_EQ(common::DecoderKey().Surface(), c.surface);
    Stop();
  }
}

}  // namespace
