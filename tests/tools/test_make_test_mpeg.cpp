// The MPEG files make-test-mpeg writes while building, as a player meets them through libavformat
// and libavcodec: the delivered MPEG/TESTCARD.MPG in the program directory and the decoder tests'
// files in VIDPROBE_MPEG_TEST_FILES. Each holds the stream its options ask for, the decoded test
// card frames show their own source pictures, and the tool gives the same bytes on every run and
// refuses what it cannot write.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "test_movie.h"

namespace {

namespace fs = std::filesystem;
using test_movie::RgbPicture;

const std::string kTestCard = std::string(VIDPROBE_PROGRAM_DIR) + "/MPEG/TESTCARD.MPG";

// The file's options for make-test-mpeg as the build gives them, and what it must hold.
struct FileCase {
  std::string path;
  std::string options;
  const char* start;          // see StartOf
  AVCodecID codec;            // of the only stream
  int width, height, frames;  // frames: pictures, or for audio the frames of 25 a second it lasts
};

std::string TestFile(const char* name) {
  return std::string(VIDPROBE_MPEG_TEST_FILES) + "/" + name;
}

const std::vector<FileCase>& Files() {
  static const std::vector<FileCase> files = {
      {kTestCard, "", "MPEG-1 pack", AV_CODEC_ID_MPEG1VIDEO, 352, 288, 100},
      {TestFile("ONEFRAME.MPG"), "--frames 1", "MPEG-1 pack", AV_CODEC_ID_MPEG1VIDEO, 352, 288, 1},
      {TestFile("ODD.MPG"), "--size 353x289 --frames 10", "MPEG-1 pack", AV_CODEC_ID_MPEG1VIDEO,
       353, 289, 10},
      {TestFile("MPEG2.MPG"), "--codec mpeg2video --frames 25", "MPEG-2 pack",
       AV_CODEC_ID_MPEG2VIDEO, 352, 288, 25},
      {TestFile("ELEMENTARY.M1V"), "--container elementary --frames 25", "sequence header",
       AV_CODEC_ID_MPEG1VIDEO, 352, 288, 25},
      {TestFile("LARGE.MPG"), "--size 1024x768 --frames 10", "MPEG-1 pack", AV_CODEC_ID_MPEG1VIDEO,
       1024, 768, 10},
      {TestFile("AUDIO.MPG"), "--audio-only --frames 25", "MPEG-1 pack", AV_CODEC_ID_MP2, 0, 0, 25},
  };
  return files;
}

// What a file starts with: the pack header of an MPEG-1 system stream ("MPEG-1 pack") or of an
// MPEG-2 program stream ("MPEG-2 pack"), or the sequence header of a video stream on its own.
std::string StartOf(const std::string& path) {
  const std::string bytes = testsupport::ReadFile(path).substr(0, 5);
  if (bytes.size() < 5 || bytes.compare(0, 3, std::string("\0\0\1", 3)) != 0) return "unknown";
  const auto code = static_cast<uint8_t>(bytes[3]), next = static_cast<uint8_t>(bytes[4]);
  if (code == 0xB3) return "sequence header";
  if (code == 0xBA && (next & 0xF0) == 0x20) return "MPEG-1 pack";
  if (code == 0xBA && (next & 0xC0) == 0x40) return "MPEG-2 pack";
  return "unknown";
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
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

// A decoded frame in 24-bit RGB: ITU-R BT.601 video range back to full range, as the movie's
// frames were converted the other way.
RgbPicture ToRgb(const AVFrame& frame) {
  RgbPicture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.rgb.assign(static_cast<size_t>(frame.width) * frame.height * 3, 0);
  SwsContext* scaler =
      sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                     frame.width, frame.height, AV_PIX_FMT_RGB24,
                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  EXPECT_NE(scaler, nullptr);
  if (scaler == nullptr) return picture;
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(scaler, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
  uint8_t* out[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
  const int outStride[4] = {frame.width * 3, 0, 0, 0};
  sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, out, outStride);
  sws_freeContext(scaler);
  return picture;
}

// The file as libavformat and libavcodec read it: its one stream, decoded to the end.
struct Decoded {
  int streams = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  int width = 0, height = 0;
  AVRational frameRate{0, 1};  // video: as the decoder read it from the sequence header
  int frames = 0;              // video: pictures decoded
  int sampleRate = 0, channels = 0;
  int64_t samples = 0;             // audio: samples decoded
  std::map<int, RgbPicture> kept;  // video: the pictures asked for, by display number
};

Decoded Decode(const std::string& path, const std::vector<int>& keep = {}) {
  Decoded d;
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "libavformat cannot open " << path;
    return d;
  }
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if (avformat_find_stream_info(format.get(), nullptr) < 0 || format->nb_streams == 0) {
    ADD_FAILURE() << "no streams in " << path;
    return d;
  }
  d.streams = static_cast<int>(format->nb_streams);
  const AVCodecParameters* parameters = format->streams[0]->codecpar;
  d.codec = parameters->codec_id;
  d.type = parameters->codec_type;
  const AVCodec* codec = avcodec_find_decoder(d.codec);
  std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
  if (codec == nullptr || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    ADD_FAILURE() << "libavcodec cannot decode " << avcodec_get_name(d.codec);
    return d;
  }
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      if (d.type == AVMEDIA_TYPE_VIDEO) {
        d.width = frame->width;
        d.height = frame->height;
        for (int wanted : keep) {
          if (wanted == d.frames) d.kept[wanted] = ToRgb(*frame);
        }
        ++d.frames;
      } else {
        d.sampleRate = frame->sample_rate;
        d.channels = frame->ch_layout.nb_channels;
        d.samples += frame->nb_samples;
      }
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == 0) {
      EXPECT_GE(avcodec_send_packet(decoder.get(), packet.get()), 0) << path;
      receive();
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(decoder.get(), nullptr);
  receive();
  d.frameRate = decoder->framerate;
  return d;
}

// Peak signal-to-noise ratio over every R, G and B byte, in dB.
double Psnr(const RgbPicture& a, const RgbPicture& b) {
  EXPECT_EQ(a.rgb.size(), b.rgb.size());
  double squares = 0;
  for (size_t i = 0; i < std::min(a.rgb.size(), b.rgb.size()); ++i) {
    const double e = static_cast<double>(a.rgb[i]) - static_cast<double>(b.rgb[i]);
    squares += e * e;
  }
  const double mse = squares / static_cast<double>(a.rgb.size());
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

class TestMpegFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }
};

TEST_F(TestMpegFiles, EachHoldsTheStreamItsOptionsAskFor) {
  for (const FileCase& c : Files()) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(fs::is_regular_file(c.path));
    EXPECT_EQ(StartOf(c.path), c.start);
    const Decoded d = Decode(c.path);
    EXPECT_EQ(d.streams, 1);
    EXPECT_EQ(d.codec, c.codec) << avcodec_get_name(d.codec);
    if (c.codec == AV_CODEC_ID_MP2) {
      // No video: a tone of 44.1 kHz mono as long as the frames, its last MPEG audio frame of
      // 1152 samples filled up with silence.
      EXPECT_EQ(d.type, AVMEDIA_TYPE_AUDIO);
      EXPECT_EQ(d.sampleRate, 44100);
      EXPECT_EQ(d.channels, 1);
      const int64_t length = int64_t{c.frames} * 44100 / 25;
      EXPECT_GE(d.samples, length);
      EXPECT_LT(d.samples, length + 1152);
    } else {
      EXPECT_EQ(d.type, AVMEDIA_TYPE_VIDEO);
      EXPECT_EQ(d.width, c.width);
      EXPECT_EQ(d.height, c.height);
      EXPECT_EQ(av_cmp_q(d.frameRate, AVRational{25, 1}), 0)
          << d.frameRate.num << "/" << d.frameRate.den;
      EXPECT_EQ(d.frames, c.frames);
    }
  }
}

// Each decoded frame is near its own source picture and clearly nearer to it than to its
// neighbours': the bar and the counter move on from frame to frame, so a frame shown out of order,
// twice or not at all would fail. The first and the last frame, an I picture later on (36), and B
// pictures (1, 50).
TEST_F(TestMpegFiles, DecodedTestCardFramesShowTheirOwnSourcePictures) {
  const std::vector<int> frames = {0, 1, 36, 50, 99};
  const Decoded d = Decode(kTestCard, frames);
  RgbPicture card;
  std::string error;
  ASSERT_TRUE(test_movie::ScaledCard(352, 288, &card, &error)) << error;
  for (int n : frames) {
    SCOPED_TRACE("frame " + std::to_string(n));
    ASSERT_EQ(d.kept.count(n), 1u);
    const double own = Psnr(d.kept.at(n), test_movie::MovieFrame(card, n));
    // A fixed quantiser of 4 gives about 34 dB; the fine lines and sharp edges cost the most.
    EXPECT_GT(own, 30.0);
    for (int other : {n - 1, n + 1}) {
      if (other < 0 || other >= d.frames) continue;
      // About 20 dB: the bar stands three pixels off and a digit differs.
      EXPECT_GT(own, Psnr(d.kept.at(n), test_movie::MovieFrame(card, other)) + 6.0) << other;
    }
  }
}

// Running the tool again with each file's options gives the file as built, byte for byte.
TEST(MakeTestMpeg, WritesTheSameBytesOnEveryRun) {
  testsupport::TempDir dir;
  for (const FileCase& c : Files()) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> command = {MAKE_TEST_MPEG_COMMAND};
    std::istringstream options(c.options);
    for (std::string option; options >> option;) command.push_back(option);
    command.push_back(dir.Join("AGAIN"));
    const testsupport::ProgramResult result = testsupport::RunProgram(command);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string again = testsupport::ReadFile(dir.Join("AGAIN"));
    EXPECT_FALSE(again.empty());
    EXPECT_TRUE(again == testsupport::ReadFile(c.path));
  }
}

// What the tool refuses: a non-zero exit, the reason on stderr, and no file.
TEST(MakeTestMpeg, RefusesWhatItCannotWriteAndSaysWhy) {
  struct Refusal {
    std::vector<std::string> options;
    const char* reason;  // what the message must name
  };
  const Refusal refusals[] = {
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "12x"}, "--frames"},
      {{"--size", "352"}, "--size"},
      {{"--size", "8x8"}, "--size"},
      {{"--codec", "h264"}, "h264"},
      {{"--container", "avi"}, "avi"},
      {{"--audio-only", "--codec", "mpeg2video"}, "--audio-only"},
      {{"--size", "4096x288"}, "mpeg1video encoder refuses"},
      {{"--unknown"}, "usage"},
  };
  testsupport::TempDir dir;
  const std::string out = dir.Join("OUT.MPG");
  for (const Refusal& r : refusals) {
    std::vector<std::string> command = {MAKE_TEST_MPEG_COMMAND};
    command.insert(command.end(), r.options.begin(), r.options.end());
    command.push_back(out);
    SCOPED_TRACE(command[1]);
    const testsupport::ProgramResult result = testsupport::RunProgram(command);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(r.reason), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out));
  }
  const std::string unwritable = dir.Join("NO/SUCH/DIRECTORY/OUT.MPG");
  const testsupport::ProgramResult result =
      testsupport::RunProgram({MAKE_TEST_MPEG_COMMAND, "--frames", "1", unwritable});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("cannot write " + unwritable), std::string::npos) << result.err;
  EXPECT_NE(testsupport::RunProgram({MAKE_TEST_MPEG_COMMAND}).err.find("usage"), std::string::npos);
}

}  // namespace
