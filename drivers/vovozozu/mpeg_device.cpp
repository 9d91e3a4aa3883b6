/*
 * Provides an MPEG playback device to the program's MCI command interpreter. OpenDevice probes the
 * file, creates a VideoOutput for the configured surface and opens a window of the video's size.
 * DeviceCommand checks each verb's words and dispatches to the MpegDevice, and CloseDevice deletes
 * it. A play runs on a worker thread that decodes a freshly opened stream and presents each frame
 * at its time on the host's tick count. Stop and pause reach that thread through a mutex and a
 * condition variable, and the end of a play is posted to the user-interface thread.
 */
#include "vovozozu/mpeg_device.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/abi/mpeg_driver.h"
#include "vovozozu/driver_services.h"
#include "vovozozu/mpeg_stream.h"
#include "vovozozu/video_output.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace vovozozu {
namespace {

// Includes the terminating zero; ReadSurfaceName asks the registry for one byte less, so the
// buffer always ends in zero.
constexpr size_t kSurfaceNameRoom = 80;

// MCI error numbers of the platform (mci.h) that the device returns.
constexpr uint32_t kMciUnrecognizedKeyword = 259;
constexpr uint32_t kMciUnrecognizedCommand = 261;
constexpr uint32_t kMciOutOfMemory = 264;
constexpr uint32_t kMciBadInteger = 270;
constexpr uint32_t kMciMissingParameter = 273;
constexpr uint32_t kMciFileNotFound = 275;

struct ErrorEntry {
  uint32_t number;
  const char* english;
  const char* german;  // Windows-1252
};
constexpr ErrorEntry kErrors[] = {
    {error::kNotMpeg, "The file is not an MPEG-1 or MPEG-2 video file.",
     "Die Datei ist keine MPEG-1- oder MPEG-2-Videodatei."},
    {error::kNoVideo, "The file holds no MPEG-1 or MPEG-2 video stream.",
     "Die Datei enth\xE4lt keinen MPEG-1- oder MPEG-2-Videostrom."},
    {error::kTooLarge, "The file's pictures are too large for the decoder.",
     "Die Bilder der Datei sind zu gro\xDF f\xFCr den Decoder."},
    {error::kNoSurface, "The decoder cannot show its pictures on the surface chosen for it.",
     "Der Decoder kann seine Bilder nicht auf der f\xFCr ihn gew\xE4hlten Oberfl\xE4"
     "che zeigen."},
    {error::kNoFile, "No MPEG file is open on this device.",
     "Auf diesem Ger\xE4t ist keine MPEG-Datei ge\xF6\x66\x66net."},
    {error::kNoWindow, "The window to show the video in does not exist.",
     "Das Fenster, in dem das Video erscheinen soll, gibt es nicht."},
};

enum class Mode { Stopped, Playing, Paused };

// Only the word is folded to lower case, so expected must be lower case; a null word never
// matches.
bool IsWord(const char* word, std::string_view expected) {
  if (word == nullptr || std::strlen(word) != expected.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

// The whole word must be an unsigned decimal that fits in 64 bits: "12x", "" and "-1" all fail.
bool ParseNumber(const char* word, uint64_t* value) {
  const char* end = word + std::strlen(word);
  auto [last, error] = std::from_chars(word, end, *value);
  return error == std::errc() && last == end && last != word;
}

void WriteReply(VidprobeMciReply* reply, const std::string& text) {
  if (reply == nullptr || reply->text == nullptr || reply->textSize == 0) return;
  // The text is cut so that it fits with its terminating zero: a buffer of 10 takes 9 characters.
  const size_t length = std::min(text.size(), reply->textSize - 1);
  std::memcpy(reply->text, text.data(), length);
  reply->text[length] = '\0';
}

// Reports the end of a play to the interpreter on the user-interface thread.
void PostNotify(VidprobeMciNotifyFunction notify, uint32_t tag, uint32_t result) {
  struct Notice {
    VidprobeMciNotifyFunction notify;
    uint32_t tag;
    uint32_t result;
  };
  // The notice lives on the heap because the task runs later on another thread; run takes
  // ownership and deletes it after calling notify.
  auto* notice = new (std::nothrow) Notice{notify, tag, result};
  if (notice == nullptr) return;
  const auto run = [](void* data) {
    std::unique_ptr<Notice> owned(static_cast<Notice*>(data));
    owned->notify(owned->tag, owned->result);
  };
  // A postTask result of 0 means the task was not queued, so the notice is freed here and the
  // notify is lost.
  if (Host()->postTask(run, notice) == 0) delete notice;
}

std::string ReadSurfaceName() {
  char name[kSurfaceNameRoom] = {};
  uint32_t type = 0;
  uint32_t size = sizeof(name) - 1;
  // Only a value of type 1 is accepted; any failure gives an empty name.
  if (Host()->regQueryValue(VIDPROBE_DECODER_KEY, VIDPROBE_DECODER_SURFACE, &type, name, &size) !=
          0 ||
      type != 1)
    return std::string();
  // Cut at the first zero within the reported size, so a size that counts the terminator gives the
  // same name.
  return std::string(name, strnlen(name, std::min<size_t>(size, sizeof(name) - 1)));
}

bool ReadTestmode() {
  uint32_t value = 0;
  uint32_t type = 0;
  uint32_t size = sizeof(value);
  // Test mode needs a value of type 4, exactly 4 bytes long and equal to 1.
  return Host()->regQueryValue(VIDPROBE_DECODER_KEY, VIDPROBE_DECODER_TESTMODE, &type, &value,
                               &size) == 0 &&
         type == 4 && size == sizeof(value) && value == 1;
}

}  // namespace

class MpegDevice {
 public:
  std::string path;  // empty: the device was opened without a file
  StreamInfo info;
  bool testmode = false;
  std::unique_ptr<VideoOutput> output;
  uintptr_t ownWindow = 0;  // the device's own window, 0 while the video goes elsewhere
  uintptr_t window = 0;     // where the video goes

  // The worker is stopped before output is freed because Decode presents frames through it;
  // passing false means no aborted notice.
  ~MpegDevice() {
    Stop(false);
    output.reset();
    if (ownWindow != 0) Host()->destroyScreenWindow(ownWindow);
  }

  // Centres the window: on a 640 by 480 screen a 352 by 288 video lands at (144,96); a video
  // larger than the screen is placed at 0, and an unknown screen size puts it at (0,0).
  uint32_t MakeOwnWindow() {
    const int width = info.width;
    const int height = info.height;
    // Centred on the screen.
    int x = 0, y = 0, screenWidth = 0, screenHeight = 0;
    if (output->ScreenSize(&screenWidth, &screenHeight)) {
      x = std::max(0, (screenWidth - width) / 2);
      y = std::max(0, (screenHeight - height) / 2);
    }
    ownWindow = Host()->createScreenWindow(testmode ? "Vidprobe MPEG test" : "Vidprobe MPEG video",
                                           x, y, width, height, output->WindowBackground());
    if (ownWindow == 0) return error::kNoWindow;
    window = ownWindow;
    output->SetWindow(window);
    return 0;
  }

  // Starts playing frames from..to (to 0: to the end). With a tag the end is reported to the
  // interpreter through notify.
  uint32_t Play(uint64_t from, uint64_t to, uint32_t tag, VidprobeMciNotifyFunction notify,
                bool wait) {
    if (path.empty()) return error::kNoFile;
    // A previous play is stopped first, and its pending notice is reported as aborted.
    AbortPlay();
    std::unique_ptr<MpegStream> stream;
    // Each play reopens the file, so frame counting starts again at the file's first frame.
    const StreamError opened = MpegStream::Open(path, false, &stream);
    if (opened != StreamError::None)
      return opened == StreamError::FileNotFound ? kMciFileNotFound : error::kNotMpeg;
    stopRequested_ = false;
    pauseRequested_ = false;
    finished_ = false;
    mode_ = Mode::Playing;
    // A waiting play keeps no tag, so neither the worker nor Stop sends a notice for it.
    playTag_ = wait ? 0 : tag;
    notify_ = notify;
    // Balanced by the -1 at the end of Decode, or just below if the thread cannot be started.
    Host()->taskSource(+1);
    try {
      worker_ = std::thread(&MpegDevice::Decode, this, std::move(stream), from, to, playTag_);
    } catch (...) {
      Host()->taskSource(-1);
      mode_ = Mode::Stopped;
      return kMciOutOfMemory;
    }
    // Blocks the caller until the worker has ended.
    if (wait) Join();
    return 0;
  }

  // Stops the playing at once; the last picture stays. A play still waiting for its end is
  // reported as cut short.
  void Stop(bool reportAborted) {
    // Captured before joining, so any aborted report names this play's tag.
    const uint32_t tag = playTag_;
    const bool wasPlaying = worker_.joinable();
    {
      std::lock_guard<std::mutex> lock(pauseLock_);
      // Set under the lock so the paused worker's wait predicate sees it; the flag stays set until
      // the next Play clears it.
      stopRequested_ = true;
    }
    pauseChanged_.notify_all();
    Join();
    mode_ = Mode::Stopped;
    // Only a play that had a worker and a tag and did not run to its end is reported here; a play
    // that finished has already posted its success.
    if (reportAborted && wasPlaying && tag != 0 && !finished_ && notify_ != nullptr)
      notify_(tag, VIDPROBE_MCI_NOTIFY_ABORTED);
    playTag_ = 0;
  }

  void AbortPlay() { Stop(true); }

  void Pause() {
    // The worker notices the request when it starts its next frame.
    if (mode_ != Mode::Playing) return;
    std::lock_guard<std::mutex> lock(pauseLock_);
    pauseRequested_ = true;
    mode_ = Mode::Paused;
  }

  void Resume() {
    if (mode_ != Mode::Paused) return;
    {
      std::lock_guard<std::mutex> lock(pauseLock_);
      pauseRequested_ = false;
      mode_ = Mode::Playing;
    }
    pauseChanged_.notify_all();
  }

  const char* ModeText() const {
    if (path.empty()) return "not ready";
    // mode_ is atomic because the worker sets it to Stopped when a play ends by itself.
    switch (mode_.load()) {
      case Mode::Playing:
        return "playing";
      case Mode::Paused:
        return "paused";
      case Mode::Stopped:
        break;
    }
    return "stopped";
  }

  uint64_t position() const { return position_; }

 private:
  void Join() {
    if (worker_.joinable()) worker_.join();
  }

  // The decoding thread: each picture at its time on the system clock, from the play's start.
  void Decode(std::unique_ptr<MpegStream> stream, uint64_t from, uint64_t to, uint32_t tag) {
    const VidprobeModuleHost& host = *Host();
    const int numerator = info.rateNumerator;
    const int denominator = info.rateDenominator;
    uint64_t index = 0;
    uint64_t shown = 0;
    uint32_t start = host.getTickCount();
    bool reportedFailure = false;
    bool stopped = false;
    while (true) {
      {
        std::unique_lock<std::mutex> lock(pauseLock_);
        if (pauseRequested_ && !stopRequested_) {
          const uint32_t pausedAt = host.getTickCount();
          pauseChanged_.wait(lock, [&] { return !pauseRequested_ || stopRequested_; });
          // The paused time moves start forward, so frames after a resume keep their spacing
          // instead of rushing to catch up: a pause of 2000 ticks delays every later due time by
          // 2000.
          start += host.getTickCount() - pausedAt;
        }
        if (stopRequested_) {
          stopped = true;
          break;
        }
      }
      // index counts the frames read so far, so the frames numbered from through to - 1 are shown:
      // from 10 to 20 shows ten frames, and a to that is not above from shows none.
      if (to != 0 && index >= to) break;
      const AVFrame* frame = stream->NextFrame();
      if (frame == nullptr) break;
      if (index++ < from) continue;
      // The due time is in milliseconds after start: at 30000/1001 frames per second the 31st
      // frame shown (shown 30) is due 30 * 1000 * 1001 / 30000 = 1001 ms later.
      const uint32_t due =
          start + static_cast<uint32_t>(shown * 1000 * static_cast<uint64_t>(denominator) /
                                        static_cast<uint64_t>(numerator));
      // The signed difference survives the wrap of the 32-bit tick count; a late frame is shown at
      // once and never skipped.
      const int32_t early = static_cast<int32_t>(due - host.getTickCount());
      if (early > 0) host.sleep(static_cast<uint32_t>(early));
      // Only the first failed presentation of a play is reported.
      if (!output->Present(*frame) && !reportedFailure) {
        reportedFailure = true;
        // An overlay that cannot be placed (a window beyond the hardware's stretch) is told as
        // the overlay the decoder cannot show.
        ReportMessage(output->kind() == OutputKind::Primary   ? code::kCannotLockPrimary
                      : output->kind() == OutputKind::Overlay ? code::kCannotCreateOverlay
                                                              : code::kCannotLockOffscreen,
                      level::kWarning);
      }
      ++shown;
      // Counts the frames read, including those skipped before from.
      position_ = index;
    }
    // A stopped play posts nothing, because Stop reports it.
    if (!stopped) {
      finished_ = true;
      mode_ = Mode::Stopped;
      if (tag != 0) PostNotify(notify_, tag, VIDPROBE_MCI_NOTIFY_SUCCESSFUL);
    }
    host.taskSource(-1);
  }

  std::thread worker_;
  std::mutex pauseLock_;
  std::condition_variable pauseChanged_;
  bool stopRequested_ = false;   // under pauseLock_
  bool pauseRequested_ = false;  // under pauseLock_
  std::atomic<bool> finished_{false};
  std::atomic<Mode> mode_{Mode::Stopped};
  std::atomic<uint64_t> position_{0};
  uint32_t playTag_ = 0;
  VidprobeMciNotifyFunction notify_ = nullptr;
};

const char* ErrorText(uint32_t number, const char* language) {
  // Only exactly "de" selects German; any other language gets English, and an unknown number gives
  // nullptr.
  const bool german = language != nullptr && std::strcmp(language, "de") == 0;
  for (const ErrorEntry& entry : kErrors) {
    if (entry.number == number) return german ? entry.german : entry.english;
  }
  return nullptr;
}

uint32_t OpenDevice(const VidprobeMciRequest& request, MpegDevice** device) {
  *device = nullptr;
  // Open takes no words.
  if (request.argumentCount != 0) return kMciUnrecognizedKeyword;
  auto opened = std::make_unique<MpegDevice>();
  opened->testmode = ReadTestmode();
  if (opened->testmode) ReportMessage(code::kOpeningDriver, level::kProgress);
  // Such a device has no path and no output: status and info still answer, but play, stop, pause,
  // resume and window fail with kNoFile.
  if (request.elementPath == nullptr) {  // the device alone, without a file
    *device = opened.release();
    return 0;
  }

  std::unique_ptr<MpegStream> stream;
  switch (MpegStream::Open(request.elementPath, true, &stream)) {
    case StreamError::None:
      break;
    case StreamError::FileNotFound:
      return kMciFileNotFound;
    case StreamError::NotMpeg:
      return error::kNotMpeg;
    case StreamError::NoVideo:
      return error::kNoVideo;
    case StreamError::TooLarge:
      return error::kTooLarge;
  }
  opened->path = request.elementPath;
  opened->info = stream->info();
  // The stream is opened only to read the video's description; each play opens its own.
  stream.reset();

  const std::string surface = ReadSurfaceName();
  const uint32_t failed = VideoOutput::Create(*Host(), surface, opened->info.width,
                                              opened->info.height, &opened->output);
  if (failed != 0) {
    // The output's own failure number goes to the program as an error message, while the command
    // itself fails with kNoSurface.
    ReportMessage(failed, level::kError);
    return error::kNoSurface;
  }
  if (opened->testmode) ReportMessage(code::kAllocatingMemory, level::kProgress);
  // On failure the unique_ptr deletes the half-opened device.
  if (uint32_t error = opened->MakeOwnWindow()) return error;
  *device = opened.release();
  return 0;
}

namespace {

uint32_t Status(MpegDevice& device, const VidprobeMciRequest& request, VidprobeMciReply* reply) {
  if (request.argumentCount == 0) return kMciMissingParameter;
  const char* const* words = request.arguments;
  std::string answer;
  if (request.argumentCount == 1 && IsWord(words[0], "mode")) {
    answer = device.ModeText();
  } else if (request.argumentCount == 1 && IsWord(words[0], "length")) {
    answer = std::to_string(device.info.frames);
  } else if (request.argumentCount == 1 && IsWord(words[0], "position")) {
    answer = std::to_string(device.position());
  } else if (request.argumentCount == 1 && IsWord(words[0], "ready")) {
    answer = device.path.empty() ? "false" : "true";
  } else if (request.argumentCount == 2 && IsWord(words[0], "frame") && IsWord(words[1], "rate")) {
    // Given in thousandths: 30000/1001 answers 29970; a denominator below 1 counts as 1.
    answer = std::to_string(static_cast<uint64_t>(device.info.rateNumerator) * 1000 /
                            static_cast<uint64_t>(std::max(device.info.rateDenominator, 1)));
  } else if (request.argumentCount == 2 && IsWord(words[0], "window") &&
             IsWord(words[1], "handle")) {
    answer = std::to_string(device.window);
  } else {
    return kMciUnrecognizedKeyword;
  }
  WriteReply(reply, answer);
  return 0;
}

uint32_t Window(MpegDevice& device, const VidprobeMciRequest& request) {
  if (request.argumentCount != 2 || !IsWord(request.arguments[0], "handle"))
    return request.argumentCount < 2 ? kMciMissingParameter : kMciUnrecognizedKeyword;
  if (device.output == nullptr) return error::kNoFile;
  if (IsWord(request.arguments[1], "default")) {
    // "handle default" on a device that already has its own window changes nothing.
    if (device.ownWindow != 0) return 0;
    return device.MakeOwnWindow();
  }
  uint64_t handle = 0;
  if (!ParseNumber(request.arguments[1], &handle)) return kMciBadInteger;
  VidprobeRect rect{};
  // The number must name an existing screen window; once the video is redirected there, the
  // device's own window is destroyed.
  if (handle == 0 || Host()->screenWindowRect(static_cast<uintptr_t>(handle), &rect) == 0)
    return error::kNoWindow;
  device.window = static_cast<uintptr_t>(handle);
  device.output->SetWindow(device.window);
  if (device.ownWindow != 0) {
    Host()->destroyScreenWindow(device.ownWindow);
    device.ownWindow = 0;
  }
  return 0;
}

uint32_t Play(MpegDevice& device, const VidprobeMciRequest& request, VidprobeMciReply* reply) {
  uint64_t from = 0;
  uint64_t to = 0;
  // from and to come in pairs in any order, such as "to 20 from 10"; a repeated keyword overrides
  // the earlier one.
  for (uint32_t i = 0; i < request.argumentCount; ++i) {
    const bool isFrom = IsWord(request.arguments[i], "from");
    if (!isFrom && !IsWord(request.arguments[i], "to")) return kMciUnrecognizedKeyword;
    if (i + 1 == request.argumentCount) return kMciMissingParameter;
    if (!ParseNumber(request.arguments[++i], isFrom ? &from : &to)) return kMciBadInteger;
  }
  const bool wait = (request.flags & VIDPROBE_MCI_FLAG_WAIT) != 0;
  const uint32_t tag = (request.flags & VIDPROBE_MCI_FLAG_NOTIFY) != 0 ? request.notifyTag : 0;
  const uint32_t result = device.Play(from, to, tag, request.notify, wait);
  // pending tells the interpreter that the notice comes later, from the worker or from Stop.
  if (result == 0 && tag != 0 && !wait) reply->pending = 1;
  return result;
}

}  // namespace

uint32_t DeviceCommand(MpegDevice* device, const VidprobeMciRequest& request,
                       VidprobeMciReply* reply) {
  if (device == nullptr || request.verb == nullptr) return kMciUnrecognizedCommand;
  // Verbs are compared exactly, unlike the argument words, which match ignoring case.
  const std::string_view verb = request.verb;
  const bool noWords = request.argumentCount == 0;
  if (verb == "play") return Play(*device, request, reply);
  if (verb == "status") return Status(*device, request, reply);
  if (verb == "window") return Window(*device, request);
  if (verb == "stop" || verb == "pause" || verb == "resume") {
    if (!noWords) return kMciUnrecognizedKeyword;
    if (device->path.empty()) return error::kNoFile;
    // A stop reports a waiting play as aborted.
    if (verb == "stop") device->Stop(true);
    if (verb == "pause") device->Pause();
    if (verb == "resume") device->Resume();
    return 0;
  }
  if (verb == "info") {
    if (request.argumentCount != 1) return noWords ? kMciMissingParameter : kMciUnrecognizedKeyword;
    if (IsWord(request.arguments[0], "product")) {
      WriteReply(reply, "Vidprobe MPEG decoder");
    } else if (IsWord(request.arguments[0], "file")) {
      WriteReply(reply, device->path);
    } else {
      return kMciUnrecognizedKeyword;
    }
    return 0;
  }
  return kMciUnrecognizedCommand;
}

void CloseDevice(MpegDevice* device) {
  if (device == nullptr) return;
  // Read before the delete, which frees the device; the progress messages follow the release.
  const bool testmode = device->testmode;
  const bool hadOutput = device->output != nullptr;
  delete device;
  if (testmode && hadOutput) ReportMessage(code::kReleasingMemory, level::kProgress);
  if (testmode) ReportMessage(code::kClosingDriver, level::kProgress);
}

}  // namespace vovozozu
