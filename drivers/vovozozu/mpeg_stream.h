// An MPEG video stream read from a file: the demuxer and decoder of FFmpeg's libavformat and
// libavcodec, limited to MPEG-1 and MPEG-2 video in program, system and elementary streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;

namespace vovozozu {

// Why a file cannot be played.
enum class StreamError {
  None,
  FileNotFound,  // no file of that name, or not a regular file
  NotMpeg,       // not an MPEG program, system or elementary stream, or unreadable
  NoVideo,       // MPEG, but without an MPEG-1 or MPEG-2 video stream
  TooLarge,      // a picture larger than kMaxPictureSide in either direction
};

// The largest picture side the device accepts.
inline constexpr int kMaxPictureSide = 4096;

struct StreamInfo {
  int width = 0;
  int height = 0;
  int rateNumerator = 25;  // frames per second as a fraction
  int rateDenominator = 1;
  int64_t frames = 0;  // the number of pictures in the file
  bool mpeg2 = false;
};

class MpegStream {
 public:
  ~MpegStream();
  MpegStream(const MpegStream&) = delete;
  MpegStream& operator=(const MpegStream&) = delete;

  // Opens the file and its first MPEG video stream. countFrames: read the whole file once to
  // count its pictures (what the device's length is).
  static StreamError Open(const std::string& path, bool countFrames,
                          std::unique_ptr<MpegStream>* out);

  const StreamInfo& info() const { return info_; }
  // The next picture in display order; nullptr at the end of the stream, when it cannot be read
  // on, or at a picture larger than kMaxPictureSide (a later sequence header may give another
  // size than the first). The frame stays valid until the next call.
  const AVFrame* NextFrame();

 private:
  MpegStream() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  StreamInfo info_;
};

}  // namespace vovozozu
