// Encodes the test movie (test_movie.h) with libavcodec and writes it with libavformat, or, for
// files without video, a tone in MPEG audio. The same job gives the same bytes on every run: the
// encoders' exact arithmetic, one thread, a fixed quantiser and timestamps from frame numbers.
#pragma once

#include <string>

namespace test_movie {

enum class VideoCodec { kMpeg1, kMpeg2 };

enum class Container {
  kProgramStream,  // MPEG-1 video in an MPEG-1 system stream, MPEG-2 video in an MPEG-2 one
  kElementary,     // the video stream alone
};

struct MpegJob {
  std::string path;
  int frames = 100;  // at 25 frames a second; without video, the tone lasts as long
  int width = 352, height = 288;
  VideoCodec codec = VideoCodec::kMpeg1;
  Container container = Container::kProgramStream;
  bool audioOnly = false;  // a system stream of one MPEG-1 Layer II audio stream and no video
};

inline constexpr int kFramesPerSecond = 25;

// Writes the file; false (and *error) when it cannot, leaving no file behind.
bool WriteMpeg(const MpegJob& job, std::string* error);

}  // namespace test_movie
