// The decoder's mpegvideo device (VOVOZOZU.DRV) through the MCI command strings the program sends,
// on the emulated adapter: playing with a notification at the end, the pictures on the screen
// through every surface type the board maker's adapter offers, stopping and closing while the
// decoding thread runs, the driver messages, and files and commands that are not right.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/decoder_key.h"
#include "common/settings.h"
#include "mpeg/mpeg_driver.h"
#include "platform/mci.h"
#include "platform/strings.h"
#include "platform/tasks.h"
#include "platform/window_system.h"
#include "support/adapter_machine.h"
#include "support/log_box.h"
#include "support/temp_dir.h"
#include "vovozozu/mpeg_stream.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

namespace fs = std::filesystem;
namespace mci = platform::mci;
using namespace std::chrono_literals;

const std::string kFiles = VIDPROBE_MPEG_TEST_FILES;
const std::string kTestCard = std::string(VIDPROBE_PROGRAM_DIR) + "/MPEG/TESTCARD.MPG";

class MpegDeviceTest : public ::testing::Test {
 protected:
  MpegDeviceTest() : machine_(VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE) {
    fs::copy_file(VIDPROBE_DECODER_MODULE, machine_.system() + "/VOVOZOZU.DRV");
    machine_.WriteVariant("TAVOMOD.INI", "TAVO.INI", "Mode=real", "Mode=modelled");
    machine_.Select("TAVOMOD.INI");
    SetSurface("OVL_YUY2");
    mci::SetNotifyHandler([this](uintptr_t window, uint32_t flag, uint32_t) {
      if (window == kWindow) notes_.push_back(flag);
    });
  }
  ~MpegDeviceTest() override {
    mci::CloseAll();
    mci::SetNotifyHandler(nullptr);
    platform::tasks::RunQueued();
  }

  static void SetSurface(const std::string& type) { common::DecoderKey().SetSurface(type); }

  static uint32_t Send(const std::string& command, std::string* answer = nullptr) {
    std::string text;
    const uint32_t error = mci::SendString(command, &text, 150, kWindow);
    if (answer != nullptr) *answer = text;
    return error;
  }
  static std::string Status(const std::string& item) {
    std::string answer;
    EXPECT_EQ(Send("status m " + item, &answer), 0u) << item;
    return answer;
  }

  // Runs what the decoder posted until done() holds; false after the time limit.
  static bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform::tasks::WaitForTask(20ms);
      platform::tasks::RunQueued();
    }
    return true;
  }

  static constexpr uintptr_t kWindow = 77;  // the callback window of the notifications
  testsupport::AdapterMachine machine_;
  std::vector<uint32_t> notes_;
};

// The first picture of a file as libswscale converts it to 0x00RRGGBB at the given size (a
// stretch by doubling takes the nearest pixel, as the adapter's blitter does).
std::vector<uint32_t> FirstPicture(const std::string& path, int width, int height,
                                   int scaling = SWS_BILINEAR) {
  std::unique_ptr<vovozozu::MpegStream> stream;
  EXPECT_EQ(vovozozu::MpegStream::Open(path, false, &stream), vovozozu::StreamError::None);
  const AVFrame* frame = stream ? stream->NextFrame() : nullptr;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (frame == nullptr) return pixels;
  SwsContext* scaler =
      sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                     height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
  int pitches[4] = {width * 4, 0, 0, 0};
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
  sws_freeContext(scaler);
  return pixels;
}

// The mean difference of two pictures, over every colour channel of every pixel.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16})
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                      static_cast<int>((b[i] >> shift) & 0xFF));
  }
  return sum / (3.0 * static_cast<double>(a.size()));
}

TEST_F(MpegDeviceTest, PlayingToTheEndNotifiesOnceAndTheStatusFollows) {
  ASSERT_EQ(Send("open mpegvideo!" + kTestCard + " alias m"), 0u);
  EXPECT_EQ(Status("mode"), "stopped");
  EXPECT_EQ(Status("length"), "100");
  EXPECT_EQ(Status("frame rate"), "25000");
  EXPECT_EQ(Status("ready"), "true");
  ASSERT_EQ(Send("play m notify"), 0u);
  ASSERT_TRUE(RunUntil([&] { return !notes_.empty(); }));
  platform::tasks::RunQueued();
  EXPECT_EQ(notes_, (std::vector<uint32_t>{mci::MCI_NOTIFY_SUCCESSFUL}));
  EXPECT_EQ(Status("mode"), "stopped");
  EXPECT_EQ(Status("position"), "100");
  std::string product;
  EXPECT_EQ(Send("info m product", &product), 0u);
  EXPECT_EQ(product, "Vidprobe MPEG decoder");
  EXPECT_EQ(Send("close m wait"), 0u);
  EXPECT_EQ(notes_.size(), 1u);
}

// Every surface type the board maker's adapter offers shows the file's picture in the device's
// window: what the screen shows there is the decoded picture (converted through the surface's
// format, so within a small difference).
TEST_F(MpegDeviceTest, EveryOfferedSurfaceTypeShowsThePicture) {
  const std::string file = kFiles + "/ONEFRAME.MPG";
  const std::vector<uint32_t> expected = FirstPicture(file, 352, 288);
  for (const char* type : {"OVL_YUY2", "OVL_UYVY", "OFF_YUY2", "OFF_UYVY", "OFF_5R6G5B",
                           "OFF_1X5R5G5B", "OFF_8R8G8B", "OFF_8X8R8G8B", "PRI_5R6G5B"}) {
    SCOPED_TRACE(type);
    SetSurface(type);
    ASSERT_EQ(Send("open mpegvideo!" + file + " alias m"), 0u);
    ASSERT_EQ(Send("play m wait"), 0u);
    std::string handle;
    ASSERT_EQ(Send("status m window handle", &handle), 0u);
    platform::RECT rect{};
    ASSERT_TRUE(platform::GetScreenWindowRect(std::stoull(handle), &rect));
    EXPECT_EQ(rect.right - rect.left, 352);
    EXPECT_EQ(rect.bottom - rect.top, 288);
    EXPECT_LT(MeanDifference(platform::ScreenScanOut(rect), expected), 4.0);
    EXPECT_EQ(Send("close m"), 0u);
    EXPECT_FALSE(platform::IsScreenWindow(std::stoull(handle)));
  }
}

// The video goes into a window the program gives, stretched to it, and back into the device's
// own window with "handle default".
TEST_F(MpegDeviceTest, TheVideoGoesIntoTheGivenWindow) {
  SetSurface("OFF_5R6G5B");
  platform::WindowClass windowClass;
  windowClass.name = "MpegDeviceTestWindow";
  windowClass.background = 0x00FFFFFF;
  platform::RegisterWindowClass(windowClass);
  const platform::HWND given = platform::CreateScreenWindow(
      "MpegDeviceTestWindow", "", platform::WS_POPUP | platform::WS_VISIBLE, 100, 50, 704, 576, 0);
  ASSERT_NE(given, 0u);
  const std::string file = kFiles + "/ONEFRAME.MPG";
  ASSERT_EQ(Send("open mpegvideo!" + file + " alias m"), 0u);
  ASSERT_EQ(Send("window m handle " + std::to_string(given)), 0u);
  EXPECT_EQ(Status("window handle"), std::to_string(given));
  ASSERT_EQ(Send("play m wait"), 0u);
  // The upper half (bars, ramp, steps): the gratings below differ with how a stretch samples.
  std::vector<uint32_t> shown = platform::ScreenScanOut({100, 50, 804, 626});
  std::vector<uint32_t> expected = FirstPicture(file, 704, 576, SWS_POINT);
  shown.resize(704 * 288);
  expected.resize(704 * 288);
  EXPECT_LT(MeanDifference(shown, expected), 8.0);
  ASSERT_EQ(Send("window m handle default"), 0u);
  EXPECT_NE(Status("window handle"), std::to_string(given));
  for (const char* wrong :
       {"window m handle 123456", "window m handle x", "window m handle", "window m size 3"}) {
    EXPECT_NE(Send(wrong), 0u) << wrong;
  }
  EXPECT_EQ(Send("close m"), 0u);
  platform::DestroyScreenWindow(given);
  platform::UnregisterWindowClass("MpegDeviceTestWindow");
}

// On real timing a play lasts the file's four seconds: stop, a new play and close cut it short,
// at once, and the cut-short play is reported as aborted.
TEST_F(MpegDeviceTest, StopAPlayAndCloseCutThePlayShort) {
  machine_.Select("TAVO.INI");
  ASSERT_EQ(Send("open mpegvideo!" + kTestCard + " alias m"), 0u);
  ASSERT_EQ(Send("play m notify"), 0u);
  EXPECT_EQ(Status("mode"), "playing");
  ASSERT_EQ(Send("pause m"), 0u);
  EXPECT_EQ(Status("mode"), "paused");
  ASSERT_EQ(Send("resume m"), 0u);
  ASSERT_EQ(Send("stop m"), 0u);
  EXPECT_EQ(Status("mode"), "stopped");
  EXPECT_LT(std::stoi(Status("position")), 100);
  ASSERT_EQ(Send("play m notify"), 0u);
  ASSERT_EQ(Send("play m notify"), 0u);  // the second play aborts the first
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Send("close m wait"), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  RunUntil([] { return platform::tasks::ActiveSources() == 0; });
  platform::tasks::RunQueued();
  EXPECT_EQ(notes_, (std::vector<uint32_t>{mci::MCI_NOTIFY_ABORTED, mci::MCI_NOTIFY_ABORTED,
                                           mci::MCI_NOTIFY_ABORTED}));
}

// Files the device refuses at open, with the error's text; and files it plays as far as they go.
TEST_F(MpegDeviceTest, BadFilesAreRefusedOrPlayedAsFarAsTheyGo) {
  testsupport::TempDir dir;
  const std::string card = testsupport::ReadFile(kTestCard);
  testsupport::WriteFile(dir.Join("empty.mpg"), "");
  testsupport::WriteFile(dir.Join("text.mpg"), "This is not an MPEG file.\n");
  testsupport::WriteFile(dir.Join("truncated.mpg"), card.substr(0, card.size() / 3));
  std::string corrupt = card;
  for (size_t at = 4000; at + 100 < corrupt.size(); at += 3000) corrupt.replace(at, 64, 64, 'x');
  testsupport::WriteFile(dir.Join("corrupt.mpg"), corrupt);
  fs::create_directory(dir.Join("folder.mpg"));
  struct Case {
    std::string file;
    uint32_t error;
    const char* text;
  };
  const Case refused[] = {
      {dir.Join("missing.mpg"), mci::MCIERR_FILE_NOT_FOUND, "The file was not found"},
      {dir.Join("folder.mpg"), mci::MCIERR_FILE_NOT_FOUND, "The file was not found"},
      {dir.Join("empty.mpg"), 512, "not an MPEG-1 or MPEG-2 video file"},
      {dir.Join("text.mpg"), 512, "not an MPEG-1 or MPEG-2 video file"},
      {kFiles + "/AUDIO.MPG", 513, "no MPEG-1 or MPEG-2 video stream"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.file);
    const uint32_t error = Send("open mpegvideo!" + c.file + " alias m");
    EXPECT_EQ(error & 0xFFFF, c.error);
    std::string text;
    mci::GetErrorString(error, &text, 150);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(mci::GetDeviceId("m"), 0u);
  }
  for (const std::string& file :
       {dir.Join("truncated.mpg"), dir.Join("corrupt.mpg"), kFiles + "/MPEG2.MPG",
        kFiles + "/ELEMENTARY.M1V", kFiles + "/ODD.MPG"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(Send("open mpegvideo!" + file + " alias m"), 0u);
    notes_.clear();
    ASSERT_EQ(Send("play m notify"), 0u);
    ASSERT_TRUE(RunUntil([&] { return !notes_.empty(); }));
    EXPECT_EQ(notes_.front(), mci::MCI_NOTIFY_SUCCESSFUL);
    EXPECT_GT(std::stoi(Status("position")), 0);
    EXPECT_EQ(Send("close m"), 0u);
  }
}

// The device's own errors have their German texts too (Windows-1252).
TEST_F(MpegDeviceTest, TheDevicesErrorsHaveGermanTexts) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("text.mpg"), "This is not an MPEG file.\n");
  SetSurface("");
  const std::pair<std::string, std::string> cases[] = {
      {dir.Join("text.mpg"), "Die Datei ist keine MPEG-1- oder MPEG-2-Videodatei."},
      {kFiles + "/AUDIO.MPG", "Die Datei enth\xE4lt keinen MPEG-1- oder MPEG-2-Videostrom."},
      {kFiles + "/ONEFRAME.MPG",
       "Der Decoder kann seine Bilder nicht auf der f\xFCr ihn gew\xE4hlten Oberfl\xE4"
       "che zeigen."},
  };
  platform::resources::OverrideLanguage(platform::resources::Language::German);
  for (const auto& [file, german] : cases) {
    std::string text;
    EXPECT_TRUE(mci::GetErrorString(Send("open mpegvideo!" + file + " alias m"), &text, 150));
    EXPECT_EQ(text, german);
  }
  platform::resources::OverrideLanguage(std::nullopt);
}

// Commands with missing or extra parts, before an open, for an unknown alias, twice the same
// alias; the device opened without a file answers but cannot play.
TEST_F(MpegDeviceTest, CommandsThatAreNotRightFailWithTheirError) {
  const std::string open = "open mpegvideo!" + kFiles + "/ONEFRAME.MPG alias m";
  EXPECT_EQ(Send("play m"), mci::MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(Send("close nobody"), mci::MCIERR_INVALID_DEVICE_NAME);
  ASSERT_EQ(Send(open), 0u);
  EXPECT_EQ(Send(open), mci::MCIERR_DUPLICATE_ALIAS);
  const std::pair<const char*, uint32_t> cases[] = {
      {"status m", mci::MCIERR_MISSING_PARAMETER},
      {"status m colour", mci::MCIERR_UNRECOGNIZED_KEYWORD},
      {"play m backwards", mci::MCIERR_UNRECOGNIZED_KEYWORD},
      {"play m from", mci::MCIERR_MISSING_PARAMETER},
      {"play m from x", mci::MCIERR_BAD_INTEGER},
      {"stop m now", mci::MCIERR_UNRECOGNIZED_KEYWORD},
      {"info m", mci::MCIERR_MISSING_PARAMETER},
      {"rewind m", mci::MCIERR_UNRECOGNIZED_COMMAND},
  };
  for (const auto& [command, error] : cases) EXPECT_EQ(Send(command), error) << command;
  EXPECT_EQ(Send("close m"), 0u);
  EXPECT_EQ(Send("open mpegvideo!" + kFiles + "/ONEFRAME.MPG alias m style popup"),
            mci::MCIERR_UNRECOGNIZED_KEYWORD);

  // The program's probe at start: the device alone.
  ASSERT_EQ(Send("open mpegvideo alias probe"), 0u);
  std::string mode;
  EXPECT_EQ(Send("status probe mode", &mode), 0u);
  EXPECT_EQ(mode, "not ready");
  const uint32_t error = Send("play probe");
  std::string text;
  mci::GetErrorString(error, &text, 150);
  EXPECT_EQ(text, "No MPEG file is open on this device.");
  EXPECT_EQ(Send("close probe"), 0u);
}

// What the decoder cannot show its pictures on fails the open, and the driver message says why,
// in the result window the program gave, in order with the messages before it.
TEST_F(MpegDeviceTest, ASurfaceThatCannotBeUsedIsReportedThroughTheCallback) {
  common::SetSettingInt(common::settings::kVidprobe, common::settings::kErrorLevel, 0);
  common::DecoderKey().SetTestmode(true);
  testsupport::LogBox log;
  ASSERT_EQ(mpeg::LoadMpegDriver(&log.box()), 1);
  const std::string file = kFiles + "/ONEFRAME.MPG";
  struct Case {
    const char* profile;
    const char* surface;
    const char* message;
  };
  const Case cases[] = {
      {"TAVOMOD.INI", "", "Init failed"},
      {"TAVOMOD.INI", "OVL_8X8R8G8B", "Cannot open DirectDraw overlay surface"},
      {"TAVOMOD.INI", "OFF_YVYU", "Cannot open DirectDraw offscreen surface"},
      {"TAVOMOD.INI", "PRI_8X8R8G8B", "No valid pixel format for primary surface"},
      {"TAVOFRAG.INI", "OFF_5R6G5B", "offscreen surface fragmented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surface);
    machine_.Select(c.profile);
    SetSurface(c.surface);
    log.box().SetText("");
    const uint32_t error = Send("open mpegvideo!" + file + " alias m");
    platform::tasks::RunQueued();
    EXPECT_EQ(error & 0xFFFF, 515u);
    EXPECT_EQ(log.text(), std::string("Opening driver, Error level: 1\r\n") + c.message +
                              ", Error level: 3\r\n");
  }
  machine_.Select("TAVOMOD.INI");
  SetSurface("OVL_YUY2");
  log.box().SetText("");
  ASSERT_EQ(Send("open mpegvideo!" + file + " alias m"), 0u);
  ASSERT_EQ(Send("play m wait"), 0u);
  ASSERT_EQ(Send("close m"), 0u);
  platform::tasks::RunQueued();
  EXPECT_EQ(log.text(),
            "Opening driver, Error level: 1\r\nAllocating memory, Error level: 1\r\n"
            "Releasing memory, Error level: 1\r\nClosing driver, Error level: 1\r\n");
  // A window beyond what the overlay can stretch to (2.5 times) shows the picture at its own size
  // in its middle, without a word.
  common::DecoderKey().SetTestmode(false);
  platform::WindowClass windowClass;
  windowClass.name = "MpegDeviceTestScreen";
  platform::RegisterWindowClass(windowClass);
  const platform::HWND screen = platform::CreateScreenWindow(
      "MpegDeviceTestScreen", "", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 1024, 768, 0);
  const std::string oneFrame = kFiles + "/ONEFRAME.MPG";
  ASSERT_EQ(Send("open mpegvideo!" + oneFrame + " alias m"), 0u);
  ASSERT_EQ(Send("window m handle " + std::to_string(screen)), 0u);
  log.box().SetText("");
  ASSERT_EQ(Send("play m wait"), 0u);
  platform::tasks::RunQueued();
  EXPECT_EQ(log.text(), "");
  EXPECT_LT(MeanDifference(platform::ScreenScanOut({336, 240, 688, 528}),
                           FirstPicture(oneFrame, 352, 288)),
            4.0);
  ASSERT_EQ(Send("close m"), 0u);
  platform::DestroyScreenWindow(screen);
  platform::UnregisterWindowClass("MpegDeviceTestScreen");
  mpeg::UnloadMpegDriver();
}

}  // namespace
