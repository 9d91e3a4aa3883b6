#include "test_card.h"

#include "engine/surface_types.h"

namespace test_pictures {
namespace {

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kBackground{128, 128, 128};

// Three-quarter bars: level 192 is a colour of both test palettes, so the palette types show
// the bars without quantisation.
constexpr Colour kBars[8] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                             {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {0, 0, 0}};

constexpr int kWidth = static_cast<int>(engine::kSurfaceWidth);
constexpr int kHeight = static_cast<int>(engine::kSurfaceHeight);

// Everything but the frame lies in columns 8 to 343; the bands from top to bottom. The colour
// bars' edges fall on even columns, so that no pair of pixels that shares its chroma in the packed
// YUV formats straddles two colours; everything else is grey, which has no chroma.
constexpr int kLeft = 8;
constexpr int kContentWidth = kWidth - 2 * kLeft;  // 336
constexpr int kBarsTop = 8, kBarsHeight = 80;
constexpr int kRampTop = 96, kRampHeight = 24;
constexpr int kMiddleTop = 128, kMiddleHeight = 32;  // grey steps and the centre mark
constexpr int kLinesTop = 168, kLinesHeight = 112;
constexpr int kStepWidth = 17, kSteps = 8;
constexpr int kGroupWidth = 40, kGroupGap = 2;

static_assert(kWidth == 352 && kHeight == 288, "the card is laid out for 352 x 288");
static_assert(kContentWidth % 16 == 0, "eight bars of an even width");
static_assert(kLinesTop + kLinesHeight <= kHeight - 8, "the line groups end above the frame");

void Fill(RgbPicture& p, int x, int y, int w, int h, Colour c) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      uint8_t* px = p.At(col, row);
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
    }
  }
}

Colour Grey(int level) {
  auto v = static_cast<uint8_t>(level);
  return {v, v, v};
}

std::vector<LineGroup> MakeLineGroups() {
  std::vector<LineGroup> groups;
  // Vertical lines in the left half, horizontal lines in the right half, widths 1 to 4; the
  // halves lie symmetrically about the centre.
  const int rightHalf = kWidth - kLeft - 4 * kGroupWidth - 3 * kGroupGap;
  for (int i = 0; i < 4; ++i) {
    groups.push_back(
        {kLeft + i * (kGroupWidth + kGroupGap), kLinesTop, kGroupWidth, kLinesHeight, i + 1, true});
  }
  for (int i = 0; i < 4; ++i) {
    groups.push_back({rightHalf + i * (kGroupWidth + kGroupGap), kLinesTop, kGroupWidth,
                      kLinesHeight, i + 1, false});
  }
  return groups;
}

}  // namespace

const std::vector<LineGroup>& TestCardLineGroups() {
  static const std::vector<LineGroup> groups = MakeLineGroups();
  return groups;
}

RgbPicture RenderTestCard() {
  RgbPicture card;
  card.width = kWidth;
  card.height = kHeight;
  card.rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);

  // The frame: the outermost pixels white, the next ones black, so that a lost edge row or
  // column shows.
  Fill(card, 0, 0, kWidth, kHeight, kWhite);
  Fill(card, 1, 1, kWidth - 2, kHeight - 2, kBlack);
  Fill(card, 2, 2, kWidth - 4, kHeight - 4, kBackground);

  const int barWidth = kContentWidth / 8;
  for (int i = 0; i < 8; ++i)
    Fill(card, kLeft + i * barWidth, kBarsTop, barWidth, kBarsHeight, kBars[i]);

  // The ramp from black to white, every level rounded.
  for (int i = 0; i < kContentWidth; ++i) {
    int level = (i * 255 * 2 + (kContentWidth - 1)) / (2 * (kContentWidth - 1));
    Fill(card, kLeft + i, kRampTop, 1, kRampHeight, Grey(level));
  }

  // Grey steps rising towards the centre from both sides.
  for (int i = 0; i < kSteps; ++i) {
    Colour step = Grey(i * 255 / (kSteps - 1));
    Fill(card, kLeft + i * kStepWidth, kMiddleTop, kStepWidth, kMiddleHeight, step);
    Fill(card, kWidth - kLeft - (i + 1) * kStepWidth, kMiddleTop, kStepWidth, kMiddleHeight, step);
  }

  // The centre mark: a white square around a black cross two pixels thick whose arms meet on the
  // four centre pixels (175..176, 143..144).
  const int cx = kWidth / 2, cy = kMiddleTop + kMiddleHeight / 2;
  Fill(card, cx - 16, kMiddleTop, 32, kMiddleHeight, kWhite);
  Fill(card, cx - 15, kMiddleTop + 1, 30, kMiddleHeight - 2, kBackground);
  Fill(card, cx - 24, cy - 1, 48, 2, kBlack);
  Fill(card, cx - 1, kMiddleTop, 2, kMiddleHeight, kBlack);

  for (const LineGroup& g : TestCardLineGroups()) {
    const int extent = g.vertical ? g.width : g.height;
    for (int i = 0; i < extent; ++i) {
      Colour c = (i / g.lineWidth) % 2 == 0 ? kWhite : kBlack;
      if (g.vertical) {
        Fill(card, g.left + i, g.top, 1, g.height, c);
      } else {
        Fill(card, g.left, g.top + i, g.width, 1, c);
      }
    }
  }
  return card;
}

}  // namespace test_pictures
