// Fuzz target for the decoder's stream reading (VOVOZOZU.DRV's MpegStream): an arbitrary file
// opened as the device opens it at "open" (its pictures counted) and decoded for at most
// kMaxFrames pictures, as a play would. The input becomes a memory-backed file named by its
// /proc/self/fd path.
// A file that opened has a picture size within the device's limit, a frame rate the device can
// pace (1 to 120 a second) and no more pictures than bytes; a file that did not open gives no
// stream. Every decoded picture has a size within the limit and a pixel format libswscale
// converts (what the output does with it), and once the stream has ended it stays ended.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "memory_file.h"
#include "vovozozu/mpeg_stream.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kMaxFrames = 50;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "MPEG stream invariant broken: %s\n", what);
    std::abort();
  }
}

bool WithinLimit(int side) {
  return side > 0 && side <= vovozozu::kMaxPictureSide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<vovozozu::MpegStream> stream;
  const vovozozu::StreamError error =
      vovozozu::MpegStream::Open(FuzzInputFile(data, size), true, &stream);
  if (error != vovozozu::StreamError::None) {
    Check(stream == nullptr, "a file that did not open gives a stream");
    return 0;
  }
  Check(stream != nullptr, "a file that opened gives no stream");
  const vovozozu::StreamInfo& info = stream->info();
  Check(WithinLimit(info.width) && WithinLimit(info.height), "the picture size is within limits");
  Check(info.rateNumerator > 0 && info.rateDenominator > 0 &&
            info.rateNumerator <= 120LL * info.rateDenominator &&
            info.rateNumerator >= info.rateDenominator,
        "the frame rate lies between 1 and 120 a second");
  Check(info.frames >= 0 && static_cast<uint64_t>(info.frames) <= size,
        "no more pictures than bytes");

  for (int i = 0; i < kMaxFrames; ++i) {
    const AVFrame* frame = stream->NextFrame();
    if (frame == nullptr) {
      Check(stream->NextFrame() == nullptr, "an ended stream stays ended");
      break;
    }
    Check(WithinLimit(frame->width) && WithinLimit(frame->height),
          "a decoded picture's size is within limits");
    Check(sws_isSupportedInput(static_cast<AVPixelFormat>(frame->format)) > 0,
          "a decoded picture's format converts");
    Check(frame->data[0] != nullptr && frame->linesize[0] > 0, "a decoded picture has its pixels");
  }
  return 0;
}
