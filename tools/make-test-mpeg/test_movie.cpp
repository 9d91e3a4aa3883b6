#include "test_movie.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>

namespace test_movie {
namespace {

constexpr uint8_t kWhite = 255, kBlack = 0;

// A grey rectangle, clipped to the picture.
void Fill(RgbPicture& p, int x, int y, int w, int h, uint8_t level) {
  const int left = std::max(x, 0), right = std::min(x + w, p.width);
  const int top = std::max(y, 0), bottom = std::min(y + h, p.height);
  for (int row = top; row < bottom; ++row) {
    for (int col = left; col < right; ++col) {
      uint8_t* px = p.At(col, row);
      px[0] = px[1] = px[2] = level;
    }
  }
}

// Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom left), f (top left)
// and g (middle) as bits 0 to 6.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// A digit of w x h pixels whose segments are t pixels thick.
void DrawDigit(RgbPicture& p, int digit, int x, int y, int w, int h, int t) {
  const uint8_t on = kDigitSegments[digit];
  const int upper = (h + t) / 2;        // the height of b and f, down to the middle of g
  const int lower = h - h / 2 + t / 2;  // the height of c and e, up from the bottom
  const int middle = (h - t) / 2;
  if (on & 0x01) Fill(p, x, y, w, t, kWhite);
  if (on & 0x02) Fill(p, x + w - t, y, t, upper, kWhite);
  if (on & 0x04) Fill(p, x + w - t, y + h - lower, t, lower, kWhite);
  if (on & 0x08) Fill(p, x, y + h - t, w, t, kWhite);
  if (on & 0x10) Fill(p, x, y + h - lower, t, lower, kWhite);
  if (on & 0x20) Fill(p, x, y, t, upper, kWhite);
  if (on & 0x40) Fill(p, x, y + middle, w, t, kWhite);
}

// Even coordinates keep the bar's and the counter's edges off the pixel pairs that share their
// chroma once the frame is 4:2:0.
int Even(int v) {
  return v & ~1;
}

void DrawBar(RgbPicture& p, int index) {
  const int width = std::max(2, Even(p.width / 22));
  const int travel = std::max(0, p.width - width);
  const int x = Even((index % kSweepFrames) * travel / (kSweepFrames - 1));
  Fill(p, x, 0, width, p.height, kWhite);
}

// At least three digits, more when the number needs them.
void DrawCounter(RgbPicture& p, int index) {
  std::string digits = std::to_string(index);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  const int h = std::max(8, Even(p.height / 8));
  const int w = Even(h / 2);
  const int t = std::max(2, Even(h / 9));
  const int gap = 2 * t;
  const int count = static_cast<int>(digits.size());
  const int boxWidth = count * w + (count - 1) * gap + 2 * gap;
  const int boxHeight = h + 2 * gap;
  const int left = Even((p.width - boxWidth) / 2), top = Even(p.height / 16);
  Fill(p, left, top, boxWidth, boxHeight, kBlack);
  for (int i = 0; i < count; ++i)
    DrawDigit(p, digits[i] - '0', left + gap + i * (w + gap), top + gap, w, h, t);
}

}  // namespace

bool ScaledCard(int width, int height, RgbPicture* card, std::string* error) {
  const RgbPicture drawn = test_pictures::RenderTestCard();
  if (width == drawn.width && height == drawn.height) {
    *card = drawn;
    return true;
  }
  SwsContext* context =
      sws_getContext(drawn.width, drawn.height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_RGB24,
                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (context == nullptr) {
    *error = "libswscale cannot scale the test card to " + std::to_string(width) + " x " +
             std::to_string(height);
    return false;
  }
  card->width = width;
  card->height = height;
  card->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  const uint8_t* in[4] = {drawn.rgb.data(), nullptr, nullptr, nullptr};
  const int inStride[4] = {drawn.width * 3, 0, 0, 0};
  uint8_t* out[4] = {card->rgb.data(), nullptr, nullptr, nullptr};
  const int outStride[4] = {width * 3, 0, 0, 0};
  const int rows = sws_scale(context, in, inStride, 0, drawn.height, out, outStride);
  sws_freeContext(context);
  if (rows != height) {
    *error = "libswscale did not scale the test card";
    return false;
  }
  return true;
}

RgbPicture MovieFrame(const RgbPicture& card, int index) {
  RgbPicture frame = card;
  DrawBar(frame, index);
  DrawCounter(frame, index);
  return frame;
}

}  // namespace test_movie
