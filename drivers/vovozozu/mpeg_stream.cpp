#include "vovozozu/mpeg_stream.h"

#include <sys/stat.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace vovozozu {

struct MpegStream::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool draining = false;  // the file has ended; the decoder gives what it still holds
  bool ended = false;

  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

namespace {

// The demuxers of MPEG program and system streams ("mpeg") and of raw MPEG video ("mpegvideo").
bool IsMpegContainer(const AVInputFormat* format) {
  return format != nullptr &&
         (std::strcmp(format->name, "mpeg") == 0 || std::strcmp(format->name, "mpegvideo") == 0);
}

bool IsMpegVideo(const AVCodecParameters* parameters) {
  return parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
         (parameters->codec_id == AV_CODEC_ID_MPEG1VIDEO ||
          parameters->codec_id == AV_CODEC_ID_MPEG2VIDEO);
}

// Counts the pictures of the video stream by reading the file's packets (the demuxer's parser
// gives one packet a picture); the file is read once, nothing is decoded.
int64_t CountPictures(const std::string& path, int streamIndex) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  int64_t pictures = 0;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    AVPacket* packet = av_packet_alloc();
    while (packet != nullptr && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == streamIndex) ++pictures;
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
  }
  avformat_close_input(&format);
  return pictures;
}

}  // namespace

MpegStream::~MpegStream() = default;

StreamError MpegStream::Open(const std::string& path, bool countFrames,
                             std::unique_ptr<MpegStream>* out) {
  out->reset();
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return StreamError::FileNotFound;
  av_log_set_level(AV_LOG_QUIET);  // the device reports its own errors

  std::unique_ptr<MpegStream> stream(new MpegStream);
  stream->impl_ = std::make_unique<Impl>();
  Impl& impl = *stream->impl_;
  if (avformat_open_input(&impl.format, path.c_str(), nullptr, nullptr) < 0)
    return StreamError::NotMpeg;
  if (!IsMpegContainer(impl.format->iformat)) return StreamError::NotMpeg;
  if (avformat_find_stream_info(impl.format, nullptr) < 0) return StreamError::NotMpeg;
  for (unsigned i = 0; i < impl.format->nb_streams; ++i) {
    if (IsMpegVideo(impl.format->streams[i]->codecpar)) {
      impl.stream = static_cast<int>(i);
      break;
    }
  }
  if (impl.stream < 0) return StreamError::NoVideo;
  const AVStream* video = impl.format->streams[impl.stream];
  const AVCodecParameters* parameters = video->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0) return StreamError::NoVideo;
  if (parameters->width > kMaxPictureSide || parameters->height > kMaxPictureSide)
    return StreamError::TooLarge;

  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr) return StreamError::NoVideo;
  impl.codec = avcodec_alloc_context3(decoder);
  if (impl.codec == nullptr || avcodec_parameters_to_context(impl.codec, parameters) < 0)
    return StreamError::NotMpeg;
  impl.codec->thread_count = 1;  // one worker thread a device; the same pictures every time
  // A later sequence header may give another size: the decoder refuses to make pictures of
  // more pixels than the largest the device accepts.
  impl.codec->max_pixels = int64_t{kMaxPictureSide} * kMaxPictureSide;
  if (avcodec_open2(impl.codec, decoder, nullptr) < 0) return StreamError::NotMpeg;
  impl.packet = av_packet_alloc();
  impl.frame = av_frame_alloc();
  if (impl.packet == nullptr || impl.frame == nullptr) return StreamError::NotMpeg;

  StreamInfo& info = stream->info_;
  info.width = parameters->width;
  info.height = parameters->height;
  info.mpeg2 = parameters->codec_id == AV_CODEC_ID_MPEG2VIDEO;
  AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
  if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1 && av_q2d(rate) <= 120) {
    info.rateNumerator = rate.num;
    info.rateDenominator = rate.den;
  }
  if (countFrames) info.frames = CountPictures(path, impl.stream);
  *out = std::move(stream);
  return StreamError::None;
}

const AVFrame* MpegStream::NextFrame() {
  Impl& impl = *impl_;
  while (!impl.ended) {
    const int received = avcodec_receive_frame(impl.codec, impl.frame);
    if (received == 0) {
      if (impl.frame->width <= kMaxPictureSide && impl.frame->height <= kMaxPictureSide)
        return impl.frame;
      break;  // a picture beyond the device's limit (a later sequence header's size) ends it
    }
    if (received == AVERROR_EOF) break;
    if (received != AVERROR(EAGAIN)) break;  // the decoder cannot go on
    if (impl.draining) break;
    // The decoder wants more of the stream: the next packet of the video stream, or the end.
    int read = 0;
    while ((read = av_read_frame(impl.format, impl.packet)) >= 0 &&
           impl.packet->stream_index != impl.stream) {
      av_packet_unref(impl.packet);
    }
    if (read < 0) {
      impl.draining = true;
      avcodec_send_packet(impl.codec, nullptr);
      continue;
    }
    const int sent = avcodec_send_packet(impl.codec, impl.packet);
    av_packet_unref(impl.packet);
    (void)sent;  // a damaged packet is passed over; the pictures after it still come
  }
  impl.ended = true;
  return nullptr;
}

}  // namespace vovozozu
