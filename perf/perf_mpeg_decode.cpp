// The MPEG decoder (VOVOZOZU.DRV) on the board maker's adapter with real timing.
//   DecodePresent - every picture of the delivered TESTCARD.MPG decoded by MpegStream and shown
//                   by VideoOutput through one surface type into a window of the picture's size,
//                   as fast as they come (no pacing), against the reference measured in the same
//                   run: the same pictures decoded with libavformat and libavcodec directly (one
//                   decoding thread, as the device decodes) and each converted with libswscale
//                   into a buffer of the picture's size in the format the output converts into.
//                   "vs_direct" is ours over the reference, per picture (the target: at most 1.2).
//                   Each iteration runs both, in turns, so that they see the same load; the
//                   summary gives their medians.
//   Playback      - the file played by the mpegvideo device at its frame rate ("play m wait"),
//                   into the device's own window (the picture's size) and into a window of the
//                   whole 1024 x 768 screen: wall time against the file's nominal length, the
//                   process's processor time over the wall time, whether the picture was on the
//                   screen afterwards, and the pictures the device reached later than one frame
//                   period after their due time. The last comes from the tick readings of the
//                   decoding thread, which a wrapper of the display device records: the device
//                   reads the tick counter once when it starts and once before it shows each
//                   picture (due at start + n frame periods). A play whose decoding thread read
//                   it any other number of times gets no late count.
// With VIDPROBE_PERF_BRIEF set (the quick pass with the tests) only the first frames are decoded
// and played.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/decoder_key.h"
#include "ddraw/adapter.h"
#include "platform/display/device.h"
#include "platform/mci.h"
#include "platform/module.h"
#include "platform/window_system.h"
#include "support/recording_clock.h"
#include "vovozozu/mpeg_stream.h"
#include "vovozozu/video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

namespace fs = std::filesystem;
namespace mci = platform::mci;
using Clock = std::chrono::steady_clock;

const std::string kTestCard = std::string(VIDPROBE_PROGRAM_DIR) + "/MPEG/TESTCARD.MPG";

bool Brief() {
  return getenv("VIDPROBE_PERF_BRIEF") != nullptr;
}

// The pictures a run decodes (all of them; a few in the brief pass).
int64_t FrameLimit() {
  return Brief() ? 5 : INT64_MAX;
}

// The surface types the board maker's adapter offers the decoder.
const char* const kTypes[] = {"OVL_YUY2",   "OVL_UYVY",     "OFF_YUY2",
                              "OFF_UYVY",   "OFF_5R6G5B",   "OFF_1X5R5G5B",
                              "OFF_8R8G8B", "OFF_8X8R8G8B", "PRI_5R6G5B"};
const char* const kPlaybackTypes[] = {"OVL_YUY2", "OFF_5R6G5B", "PRI_5R6G5B"};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// --- The tick counter, served and recorded -------------------------------------------------

// --- The machine ------------------------------------------------------------------------------

// A machine root of its own: the shipped adapter profiles and the decoder's module in its system
// directory, SYSTEM.INI running the board maker's profile (real timing) with the mpegvideo
// device installed.
class Machine {
 public:
  Machine() {
    char pattern[] = "/tmp/vidprobe-perf-XXXXXX";
    root_ = mkdtemp(pattern);
    const fs::path system = root_ / "WINDOWS/SYSTEM";
    fs::create_directories(system);
    for (const auto& entry : fs::directory_iterator(VIDPROBE_ADAPTER_PROFILES)) {
      if (entry.path().extension() == ".INI")
        fs::copy_file(entry.path(), system / entry.path().filename());
    }
    fs::copy_file(VIDPROBE_DECODER_MODULE, system / "VOVOZOZU.DRV");
    std::ofstream(root_ / "WINDOWS/SYSTEM.INI")
        << "[display]\r\nprofile=TAVO.INI\r\n[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n";
    setenv("VIDPROBE_ROOT", root_.c_str(), 1);
    unsetenv("VIDPROBE_ADAPTER");
    static const VidprobeDisplayDevice device = perfsupport::RecordingDevice();
    platform::SetDisplayDevice(&device);
  }
  ~Machine() {
    mci::CloseAll();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

// --- DecodePresent: ours ------------------------------------------------------------------------

// One surface type's output for the file's pictures, with its window in the middle of the
// screen.
class Output {
 public:
  Output(const char* type, int width, int height) {
    const VidprobeModuleHost& host = platform::module::HostTable();
    if (vovozozu::VideoOutput::Create(host, type, width, height, &output_) != 0) return;
    int screenWidth = 0, screenHeight = 0;
    output_->ScreenSize(&screenWidth, &screenHeight);
    window_ = host.createScreenWindow("perf_mpeg_decode", std::max(0, (screenWidth - width) / 2),
                                      std::max(0, (screenHeight - height) / 2), width, height,
                                      output_->WindowBackground());
    if (window_ != 0 && !output_->SetWindow(window_)) output_.reset();
  }
  ~Output() {
    output_.reset();
    if (window_ != 0) platform::module::HostTable().destroyScreenWindow(window_);
  }
  vovozozu::VideoOutput* get() const { return window_ != 0 ? output_.get() : nullptr; }

 private:
  std::unique_ptr<vovozozu::VideoOutput> output_;
  uintptr_t window_ = 0;
};

// Decodes the file with MpegStream and shows every picture through the output; the pictures
// shown, or -1 when the file did not open or a picture could not be shown.
int64_t Ours(vovozozu::VideoOutput& output) {
  std::unique_ptr<vovozozu::MpegStream> stream;
  if (vovozozu::MpegStream::Open(kTestCard, false, &stream) != vovozozu::StreamError::None)
    return -1;
  int64_t shown = 0;
  while (shown < FrameLimit()) {
    const AVFrame* frame = stream->NextFrame();
    if (frame == nullptr) break;
    if (!output.Present(*frame)) return -1;
    ++shown;
  }
  return shown;
}

// --- DecodePresent: the reference ---------------------------------------------------------------

// libavformat, libavcodec and libswscale without the device's code: the file's video stream
// decoded with one decoding thread, each picture converted into a buffer of its own size.
class Direct {
 public:
  ~Direct() {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  // The pictures converted, or -1.
  int64_t Run(AVPixelFormat to) {
    if (avformat_open_input(&format_, kTestCard.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format_, nullptr) < 0)
      return -1;
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) return -1;
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_ == nullptr ||
        avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0)
      return -1;
    codec_->thread_count = 1;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (avcodec_open2(codec_, decoder, nullptr) < 0 || packet_ == nullptr || frame_ == nullptr)
      return -1;
    const int pitch = av_image_get_linesize(to, codec_->width, 0);
    if (pitch <= 0) return -1;
    picture_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(codec_->height));

    int64_t converted = 0;
    bool more = true;
    while (more && converted < FrameLimit()) {
      if (av_read_frame(format_, packet_) >= 0) {
        if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
      } else {
        avcodec_send_packet(codec_, nullptr);
        more = false;
      }
      while (converted < FrameLimit() && avcodec_receive_frame(codec_, frame_) == 0) {
        if (!Convert(to, pitch)) return -1;
        ++converted;
      }
    }
    return converted;
  }

 private:
  bool Convert(AVPixelFormat to, int pitch) {
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                   static_cast<AVPixelFormat>(frame_->format), frame_->width,
                                   frame_->height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return false;
    uint8_t* planes[4] = {picture_.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    return sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, pitches) >
           0;
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int stream_ = -1;
  std::vector<uint8_t> picture_;
};

struct DecodeFigures {
  double ours = 0, direct = 0;  // medians, microseconds a picture
  int64_t frames = 0;
};
std::map<std::string, DecodeFigures>& DecodeResults() {
  static std::map<std::string, DecodeFigures> results;
  return results;
}

void BenchDecodePresent(benchmark::State& state, const char* type) {
  std::unique_ptr<vovozozu::MpegStream> probe;
  if (vovozozu::MpegStream::Open(kTestCard, false, &probe) != vovozozu::StreamError::None) {
    state.SkipWithError("TESTCARD.MPG does not open");
    return;
  }
  Output output(type, probe->info().width, probe->info().height);
  probe.reset();
  if (output.get() == nullptr) {
    state.SkipWithError("the surface type's output cannot be made");
    return;
  }
  const AVPixelFormat format = output.get()->PixelFormat();
  std::vector<double> ours, direct;
  int64_t frames = 0;
  bool ok = true;
  bool oursFirst = true;
  for (auto _ : state) {
    double oursSeconds = 0, directSeconds = 0;
    int64_t oursFrames = 0, directFrames = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const auto start = Clock::now();
      if ((turn == 0) == oursFirst) {
        oursFrames = Ours(*output.get());
        oursSeconds = Seconds(Clock::now() - start);
      } else {
        directFrames = Direct().Run(format);
        directSeconds = Seconds(Clock::now() - start);
      }
    }
    oursFirst = !oursFirst;
    ok = ok && oursFrames > 0 && oursFrames == directFrames;
    frames = oursFrames;
    state.SetIterationTime(oursSeconds);
    if (ok) {
      ours.push_back(oursSeconds * 1e6 / static_cast<double>(oursFrames));
      direct.push_back(directSeconds * 1e6 / static_cast<double>(directFrames));
    }
  }
  if (!ok) {
    state.SkipWithError("a picture was not shown, or the reference decoded another number");
    return;
  }
  DecodeFigures& f = DecodeResults()[type];
  f.ours = Median(ours);
  f.direct = Median(direct);
  f.frames = frames;
  state.counters["us_per_frame"] = f.ours;
  state.counters["direct_us"] = f.direct;
  state.counters["vs_direct"] = f.ours / f.direct;
}

// --- Playback ---------------------------------------------------------------------------------

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Status(const std::string& item) {
  std::string answer;
  return mci::SendString("status m " + item, &answer, 64, 0) == 0 ? answer : std::string();
}

struct PlayFigures {
  double wall = 0, nominal = 0, processor = 0;  // seconds
  int64_t frames = 0;
  int late = -1;          // -1: the readings did not fit the device's pattern
  std::string lateAt;     // the numbers of the late pictures
  double maxLateMs = 0;   // the latest picture's delay after its due time
  bool onScreen = false;  // the window showed a picture, not its plain background
  std::string error;
};
std::map<std::string, PlayFigures>& PlayResults() {
  static std::map<std::string, PlayFigures> results;
  return results;
}

// Lateness of each picture from the decoding thread's readings: the first is the play's start,
// one more before each picture; picture n is due at the start's tick + n periods.
void CountLate(const std::vector<perfsupport::ClockReading>& readings, std::thread::id main,
               int numerator, int denominator, PlayFigures* f) {
  std::map<std::thread::id, std::vector<Clock::time_point>> byThread;
  for (const perfsupport::ClockReading& r : readings)
    if (r.thread != main) byThread[r.thread].push_back(r.at);
  if (byThread.size() != 1) return;
  const std::vector<Clock::time_point>& at = byThread.begin()->second;
  if (static_cast<int64_t>(at.size()) != f->frames + 1) return;
  const auto tick = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  const int64_t start = tick(at[0]);
  const double period = 1000.0 * denominator / numerator;
  f->late = 0;
  for (int64_t n = 0; n < f->frames; ++n) {
    const int64_t due = start + n * 1000 * denominator / numerator;
    const double lateMs =
        std::chrono::duration<double, std::milli>(at[n + 1].time_since_epoch()).count() - due;
    f->maxLateMs = std::max(f->maxLateMs, lateMs);
    if (lateMs > period) {
      ++f->late;
      f->lateAt += (f->lateAt.empty() ? "" : ",") + std::to_string(n);
    }
  }
}

// Whether a rectangle of the screen shows more than a few colours (a plain fill shows one).
bool ShowsAPicture(const platform::RECT& rect) {
  const std::vector<uint32_t> pixels = platform::ScreenScanOut(rect);
  const std::set<uint32_t> colours(pixels.begin(), pixels.end());
  return colours.size() > 16;
}

PlayFigures Play(const char* type, bool fullScreen) {
  PlayFigures f;
  common::DecoderKey().SetSurface(type);
  if (mci::SendString("open mpegvideo!" + kTestCard + " alias m", nullptr, 0, 0) != 0) {
    f.error = "the device does not open the file";
    return f;
  }
  platform::HWND window = 0;
  if (fullScreen) {
    platform::WindowClass windowClass;
    windowClass.name = "PerfMpegDecodeWindow";
    windowClass.background = 0x00FFFFFF;
    platform::RegisterWindowClass(windowClass);
    window = platform::CreateScreenWindow(
        windowClass.name, "", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 1024, 768, 0);
    if (window == 0 ||
        mci::SendString("window m handle " + std::to_string(window), nullptr, 0, 0) != 0)
      f.error = "the window cannot be given to the device";
  }
  const int rate = std::atoi(Status("frame rate").c_str());  // frames per 1000 s
  f.frames = std::min<int64_t>(std::atoll(Status("length").c_str()), FrameLimit());
  if (f.error.empty() && (rate <= 0 || f.frames <= 0)) f.error = "no length or frame rate";
  if (f.error.empty()) {
    f.nominal = static_cast<double>(f.frames) * 1000.0 / rate;
    perfsupport::StartRecording();
    const double processorBefore = ProcessorSeconds();
    const auto start = Clock::now();
    const uint32_t error =
        mci::SendString("play m to " + std::to_string(f.frames) + " wait", nullptr, 0, 0);
    f.wall = Seconds(Clock::now() - start);
    f.processor = ProcessorSeconds() - processorBefore;
    const std::vector<perfsupport::ClockReading> readings = perfsupport::StopRecording();
    if (error != 0 || Status("position") != std::to_string(f.frames)) {
      f.error = "the play did not reach its end";
    } else {
      CountLate(readings, std::this_thread::get_id(), rate, 1000, &f);
      platform::RECT rect{};
      const uintptr_t shownIn = std::stoull("0" + Status("window handle"));
      f.onScreen = platform::GetScreenWindowRect(shownIn, &rect) && ShowsAPicture(rect);
    }
  }
  mci::SendString("close m", nullptr, 0, 0);
  if (window != 0) platform::DestroyScreenWindow(window);
  return f;
}

void BenchPlayback(benchmark::State& state, const char* type, bool fullScreen) {
  PlayFigures f;
  for (auto _ : state) {
    f = Play(type, fullScreen);
    state.SetIterationTime(f.wall);
  }
  PlayResults()[std::string(type) + (fullScreen ? " 1024x768" : " own")] = f;
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  state.counters["vs_nominal"] = f.wall / f.nominal;
  state.counters["cpu_share"] = f.processor / f.wall;
  if (f.late >= 0) state.counters["late_frames"] = f.late;
  state.counters["on_screen"] = f.onScreen ? 1 : 0;
}

void Register() {
  for (const char* type : kTypes) {
    benchmark::RegisterBenchmark((std::string("DecodePresent/") + type).c_str(), BenchDecodePresent,
                                 type)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* type : kPlaybackTypes) {
    for (bool fullScreen : {false, true}) {
      const std::string name =
          std::string("Playback/") + type + (fullScreen ? "/1024x768" : "/own_window");
      benchmark::RegisterBenchmark(name.c_str(), BenchPlayback, type, fullScreen)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kSecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Machine machine;
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-13s %7s %12s %12s %10s\n", "type", "frames", "ours us", "direct us",
              "vs direct");
  for (const char* type : kTypes) {
    auto found = DecodeResults().find(type);
    if (found == DecodeResults().end()) continue;
    const DecodeFigures& f = found->second;
    std::printf("%-13s %7lld %12.1f %12.1f %9.2fx\n", type, static_cast<long long>(f.frames),
                f.ours, f.direct, f.direct > 0 ? f.ours / f.direct : 0);
  }
  std::printf("\n%-13s %-10s %7s %8s %9s %8s %6s %12s %10s\n", "type", "window", "frames", "wall s",
              "nominal s", "wall vs", "cpu %", "late frames", "max late");
  for (const auto& [name, f] : PlayResults()) {
    const size_t space = name.find(' ');
    if (!f.error.empty()) {
      std::printf("%-13s %-10s %s\n", name.substr(0, space).c_str(), name.substr(space + 1).c_str(),
                  f.error.c_str());
      continue;
    }
    const std::string late = f.late >= 0 ? std::to_string(f.late) : "n/a";
    std::printf("%-13s %-10s %7lld %8.3f %9.3f %7.3fx %6.1f %12s %8.1fms%s%s%s\n",
                name.substr(0, space).c_str(), name.substr(space + 1).c_str(),
                static_cast<long long>(f.frames), f.wall, f.nominal, f.wall / f.nominal,
                100.0 * f.processor / f.wall, late.c_str(), f.maxLateMs,
                f.lateAt.empty() ? "" : "  late: ", f.lateAt.c_str(),
                f.onScreen ? "" : "  (no picture on the screen)");
  }
  return 0;
}
