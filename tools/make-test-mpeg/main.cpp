// make-test-mpeg [--frames N] [--size WxH] [--codec mpeg1video|mpeg2video]
//                [--container ps|elementary] OUTPUT
//   Writes the test movie (test_movie.h) to OUTPUT: by default 100 frames of 352 x 288 at 25
//   frames a second, MPEG-1 video in an MPEG-1 system stream. "ps" puts MPEG-2 video in an MPEG-2
//   program stream; "elementary" writes the video stream alone.
// make-test-mpeg --audio-only [--frames N] OUTPUT
//   Writes a system stream with a tone in MPEG-1 Layer II audio as long as N frames, and no video.
extern "C" {
#include <libavutil/log.h>
}

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "mpeg_writer.h"

namespace {

using test_movie::Container;
using test_movie::MpegJob;
using test_movie::VideoCodec;

// Our own bounds, before the encoder's: a picture holds at least one macroblock, and a typing
// error does not fill the disk.
constexpr int kMinSide = 16, kMaxSide = 8192;
constexpr int kMaxFrames = 100000;

int Usage() {
  std::fprintf(stderr,
               "usage: make-test-mpeg [--frames N] [--size WxH] [--codec mpeg1video|mpeg2video]\n"
               "                      [--container ps|elementary] OUTPUT\n"
               "       make-test-mpeg --audio-only [--frames N] OUTPUT\n");
  return 2;
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "make-test-mpeg: %s\n", why.c_str());
  return 2;
}

// A whole decimal number in [min, max], nothing before or after it.
bool ParseNumber(std::string_view text, int min, int max, int* value) {
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && stop == end && *value >= min && *value <= max;
}

bool ParseSize(std::string_view text, int* width, int* height) {
  const size_t x = text.find('x');
  return x != std::string_view::npos && ParseNumber(text.substr(0, x), kMinSide, kMaxSide, width) &&
         ParseNumber(text.substr(x + 1), kMinSide, kMaxSide, height);
}

}  // namespace

int main(int argc, char** argv) {
  MpegJob job;
  bool videoOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--audio-only") {
      job.audioOnly = true;
      continue;
    }
    if (!option.starts_with("--")) {
      if (!job.path.empty()) return Usage();
      job.path = option;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string_view value = argv[++i];
    if (option == "--frames") {
      if (!ParseNumber(value, 1, kMaxFrames, &job.frames))
        return Refuse("--frames takes a number from 1 to " + std::to_string(kMaxFrames));
    } else if (option == "--size") {
      videoOptions = true;
      if (!ParseSize(value, &job.width, &job.height)) {
        return Refuse("--size takes WIDTHxHEIGHT, each from " + std::to_string(kMinSide) + " to " +
                      std::to_string(kMaxSide));
      }
    } else if (option == "--codec") {
      videoOptions = true;
      if (value == "mpeg1video") {
        job.codec = VideoCodec::kMpeg1;
      } else if (value == "mpeg2video") {
        job.codec = VideoCodec::kMpeg2;
      } else {
        return Refuse("--codec takes mpeg1video or mpeg2video, not " + std::string(value));
      }
    } else if (option == "--container") {
      videoOptions = true;
      if (value == "ps") {
        job.container = Container::kProgramStream;
      } else if (value == "elementary") {
        job.container = Container::kElementary;
      } else {
        return Refuse("--container takes ps or elementary, not " + std::string(value));
      }
    } else {
      return Usage();
    }
  }
  if (job.path.empty()) return Usage();
  if (job.audioOnly && videoOptions)
    return Refuse("--audio-only writes no video: --size, --codec and --container do not apply");

  // libavcodec's and libavformat's own reasons for a refusal, and nothing chattier.
  av_log_set_level(AV_LOG_ERROR);
  std::string error;
  if (!test_movie::WriteMpeg(job, &error)) {
    std::fprintf(stderr, "make-test-mpeg: %s: %s\n", job.path.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
