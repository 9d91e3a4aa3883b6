#include "mpeg_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "test_movie.h"

namespace test_movie {
namespace {

// The quantiser of every picture: small enough that the card's fine lines survive, large enough
// to keep the files small.
constexpr int kQuantiser = 4;
// A group of pictures: an I picture every 12, two B pictures between the references.
constexpr int kGopSize = 12;
constexpr int kBFrames = 2;

// The tone of files without video: a triangle wave of 441 Hz at 44.1 kHz, mono, drawn with
// integers so that every machine gets the same samples.
constexpr int kSampleRate = 44100;
constexpr int kToneSamples = 100;  // a period
constexpr int kToneAmplitude = 8000;
constexpr int64_t kAudioBitRate = 64000;

struct FormatCloser {
  void operator()(AVFormatContext* f) const {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The rate a system stream carries a video stream at, which a fixed quantiser leaves open: one
// that delivers the largest picture within a frame's time, so that every picture is in the
// decoder's buffer by its decoding time. Without it libavformat would write a mux rate of some
// 880 Mbit/s into every pack header.
int64_t PeakBitRate(const std::vector<PacketPtr>& packets, AVRational frameRate) {
  int64_t largest = 0;
  for (const PacketPtr& packet : packets) largest = std::max<int64_t>(largest, packet->size);
  return av_rescale(largest * 8, frameRate.num, frameRate.den);
}

// One output file with one stream and its encoder. The whole stream is encoded before the file
// is written, so that the system stream's rate can be measured, and a failed encoding leaves no
// file behind.
class Output {
 public:
  // The muxer and the stream; the encoder comes from OpenEncoder.
  bool Create(const char* muxer, const std::string& path, std::string* error) {
    AVFormatContext* format = nullptr;
    const int status = avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str());
    if (status < 0) {
      *error = std::string("libavformat has no muxer ") + muxer + ": " + AvError(status);
      return false;
    }
    format_.reset(format);
    // No version strings or other run-dependent metadata in the file.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (stream_ == nullptr) {
      *error = "out of memory";
      return false;
    }
    path_ = path;
    return true;
  }

  // An encoder by name, set up by `configure` before it is opened.
  template <typename Configure>
  bool OpenEncoder(const char* name, Configure configure, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
      *error = std::string("libavcodec has no encoder ") + name;
      return false;
    }
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) {
      *error = "out of memory";
      return false;
    }
    encoder_->flags |= AV_CODEC_FLAG_BITEXACT;
    // Slice threads would split the pictures by the number of processors.
    encoder_->thread_count = 1;
    configure(encoder_.get());
    int status = avcodec_open2(encoder_.get(), codec, nullptr);
    if (status < 0) {
      *error = std::string("the ") + name + " encoder refuses the settings: " + AvError(status);
      return false;
    }
    status = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    if (status < 0) {
      *error = AvError(status);
      return false;
    }
    stream_->time_base = encoder_->time_base;
    return true;
  }

  AVCodecContext* encoder() const { return encoder_.get(); }

  // Encodes a frame (null: flushes the encoder) and keeps the packets the encoder gives back.
  bool Encode(const AVFrame* frame, std::string* error) {
    int status = avcodec_send_frame(encoder_.get(), frame);
    if (status < 0) {
      *error = "cannot encode: " + AvError(status);
      return false;
    }
    for (;;) {
      PacketPtr packet(av_packet_alloc());
      if (!packet) {
        *error = "out of memory";
        return false;
      }
      status = avcodec_receive_packet(encoder_.get(), packet.get());
      if (status < 0) break;
      packets_.push_back(std::move(packet));
    }
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
      *error = "cannot encode: " + AvError(status);
      return false;
    }
    return true;
  }

  // Flushes the encoder and writes the file.
  bool Finish(std::string* error) {
    if (!Encode(nullptr, error)) return false;
    if (stream_->codecpar->bit_rate == 0)
      stream_->codecpar->bit_rate = PeakBitRate(packets_, encoder_->framerate);
    int status = avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
      *error = "cannot write " + path_ + ": " + AvError(status);
      return false;
    }
    opened_ = true;
    status = avformat_write_header(format_.get(), nullptr);
    for (size_t i = 0; status >= 0 && i < packets_.size(); ++i) {
      AVPacket* packet = packets_[i].get();
      av_packet_rescale_ts(packet, encoder_->time_base, stream_->time_base);
      packet->stream_index = stream_->index;
      status = av_interleaved_write_frame(format_.get(), packet);
    }
    if (status >= 0) status = av_write_trailer(format_.get());
    if (status >= 0) status = avio_closep(&format_->pb);
    if (status < 0) {
      *error = "cannot write " + path_ + ": " + AvError(status);
      return false;
    }
    finished_ = true;
    return true;
  }

  // A half-written file is removed, so that a failed build step leaves nothing that looks done.
  ~Output() {
    if (opened_ && !finished_) {
      format_.reset();
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }

 private:
  FormatPtr format_;
  CodecPtr encoder_;
  AVStream* stream_ = nullptr;
  std::vector<PacketPtr> packets_;
  std::string path_;
  bool opened_ = false, finished_ = false;
};

// A frame the encoder may keep a reference to: a fresh buffer for each picture.
FramePtr NewFrame(const AVCodecContext* encoder, std::string* error) {
  FramePtr frame(av_frame_alloc());
  if (!frame) {
    *error = "out of memory";
    return nullptr;
  }
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
  } else {
    frame->format = encoder->sample_fmt;
    frame->nb_samples = encoder->frame_size;
    frame->sample_rate = encoder->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0) {
      *error = "out of memory";
      return nullptr;
    }
  }
  const int status = av_frame_get_buffer(frame.get(), 0);
  if (status < 0) {
    *error = "cannot allocate a frame: " + AvError(status);
    return nullptr;
  }
  return frame;
}

// RGB to 4:2:0 YUV as the MPEG video encoders take it: ITU-R BT.601 with video range (Y 16..235,
// U and V 16..240), set explicitly rather than left to libswscale's defaults.
ScalerPtr RgbToYuv420(int width, int height, std::string* error) {
  ScalerPtr scaler(
      sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  if (!scaler ||
      sws_setColorspaceDetails(scaler.get(), bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16) < 0) {
    *error = "libswscale cannot convert RGB to YUV 4:2:0";
    return nullptr;
  }
  return scaler;
}

bool WriteVideo(const MpegJob& job, std::string* error) {
  const bool mpeg2 = job.codec == VideoCodec::kMpeg2;
  const char* encoderName = mpeg2 ? "mpeg2video" : "mpeg1video";
  // "vob" is libavformat's plain MPEG-2 program stream (no DVD navigation packets).
  const char* muxer = job.container == Container::kElementary ? encoderName
                      : mpeg2                                 ? "vob"
                                                              : "mpeg";
  RgbPicture card;
  if (!ScaledCard(job.width, job.height, &card, error)) return false;
  Output out;
  if (!out.Create(muxer, job.path, error)) return false;
  const bool opened = out.OpenEncoder(
      encoderName,
      [&](AVCodecContext* c) {
        c->width = job.width;
        c->height = job.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->sample_aspect_ratio = {1, 1};
        c->time_base = {1, kFramesPerSecond};
        c->framerate = {kFramesPerSecond, 1};
        c->gop_size = kGopSize;
        c->max_b_frames = kBFrames;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->bit_rate = 0;  // no target (libavcodec's default is 200 kbit/s): the quantiser decides
        c->global_quality = FF_QP2LAMBDA * kQuantiser;
      },
      error);
  if (!opened) return false;
  ScalerPtr scaler = RgbToYuv420(job.width, job.height, error);
  if (!scaler) return false;
  for (int index = 0; index < job.frames; ++index) {
    FramePtr frame = NewFrame(out.encoder(), error);
    if (!frame) return false;
    const RgbPicture picture = MovieFrame(card, index);
    const uint8_t* in[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
    const int inStride[4] = {picture.width * 3, 0, 0, 0};
    if (sws_scale(scaler.get(), in, inStride, 0, picture.height, frame->data, frame->linesize) !=
        picture.height) {
      *error = "libswscale did not convert frame " + std::to_string(index);
      return false;
    }
    frame->pts = index;
    // With a fixed quantiser the encoder takes each picture's quality from the frame.
    frame->quality = out.encoder()->global_quality;
    if (!out.Encode(frame.get(), error)) return false;
  }
  return out.Finish(error);
}

bool WriteAudio(const MpegJob& job, std::string* error) {
  Output out;
  if (!out.Create("mpeg", job.path, error)) return false;
  // The fixed-point MPEG audio Layer II encoder: integer arithmetic, the same on every machine.
  const bool opened = out.OpenEncoder(
      "mp2fixed",
      [](AVCodecContext* c) {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = kSampleRate;
        av_channel_layout_default(&c->ch_layout, 1);
        c->bit_rate = kAudioBitRate;
        c->time_base = {1, kSampleRate};
      },
      error);
  if (!opened) return false;
  const int64_t total = int64_t{job.frames} * kSampleRate / kFramesPerSecond;
  // The last frame is filled up with silence: the encoder takes whole frames only.
  for (int64_t first = 0; first < total; first += out.encoder()->frame_size) {
    FramePtr frame = NewFrame(out.encoder(), error);
    if (!frame) return false;
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
      const int64_t n = first + i;
      const int phase = static_cast<int>(n % kToneSamples);
      // From kToneSamples down to -kToneSamples and back, scaled to the amplitude.
      const int triangle = 4 * std::abs(phase - kToneSamples / 2) - kToneSamples;
      samples[i] = static_cast<int16_t>(n < total ? triangle * kToneAmplitude / kToneSamples : 0);
    }
    frame->pts = first;
    if (!out.Encode(frame.get(), error)) return false;
  }
  return out.Finish(error);
}

}  // namespace

bool WriteMpeg(const MpegJob& job, std::string* error) {
  return job.audioOnly ? WriteAudio(job, error) : WriteVideo(job, error);
}

}  // namespace test_movie
