// The emulated display adapter's pixel work: formats, colours, fills, copies, stretches and
// conversions, checked pixel by pixel.
#include "ddraw/pixels.h"
#include "support/ddraw_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::FourCC;
using testsupport::Rgb;
using testsupport::Palette;

using adapter::Blit;
using adapter::ColourFromPixel;
using adapter::Image;
using adapter::Layout;
using adapter::PixelFormat;
using adapter::PixelFromColour;
using adapter::ReadPixel;
using adapter::ScaleFilter;
using adapter::ToRgb32;
using ddraw::RECT;

// Packs red into bits 0-7, green into 8-15 and blue into 16-23; for example Gdi(0, 128, 128) is
// 0x808000. ColourFromPixel results are compared in this order, while ToRgb32 results go through
// Rgb32 first.
constexpr uint32_t Gdi(int r, int g, int b) {
  return r | g << 8 | b << 16;
}
// These are the colours the tests draw with, and they match entries 0 to 7 of TestPalette in the
// same order. PAL8 teal is therefore raw value 5, and PAL4 gray is raw value 7.
constexpr uint32_t kRed = Gdi(255, 0, 0), kGreen = Gdi(0, 255, 0), kBlue = Gdi(0, 0, 255),
                   kWhite = Gdi(255, 255, 255), kBlack = 0, kTeal = Gdi(0, 128, 128),
                   kYellow = Gdi(255, 255, 0), kGray = Gdi(128, 128, 128);

// Pairs a pixel format with the name that tests and Named look it up by.
struct NamedFormat {
  const char* name;
  ddraw::DDPIXELFORMAT format;
};

// Every test that loops over this table runs once per format. "YUYV" is read as the Yuy2 layout,
// and the 15-bit entry reads as 16 bits a pixel, as ReadsTheFormatsTheAdapterHolds checks.
const NamedFormat kFormats[] = {
    {"YUY2", FourCC("YUY2")},
    {"YUYV", FourCC("YUYV")},
    {"UYVY", FourCC("UYVY")},
    {"YVYU", FourCC("YVYU")},
    {"5R6G5B", Rgb(16, 0xF800, 0x07E0, 0x001F)},
    {"5B6G5R", Rgb(16, 0x001F, 0x07E0, 0xF800)},
    {"1X5R5G5B", Rgb(16, 0x7C00, 0x03E0, 0x001F)},
    {"15-bit 5R5G5B", Rgb(15, 0x7C00, 0x03E0, 0x001F)},
    {"4X4R4G4B", Rgb(16, 0x0F00, 0x00F0, 0x000F)},
    {"3R3G2B", Rgb(8, 0xE0, 0x1C, 0x03)},
    {"2B3G3R", Rgb(8, 0x07, 0x38, 0xC0)},
    {"8R8G8B", Rgb(24, 0xFF0000, 0xFF00, 0xFF)},
    {"8B8G8R", Rgb(24, 0xFF, 0xFF00, 0xFF0000)},
    {"8X8R8G8B", Rgb(32, 0xFF0000, 0xFF00, 0xFF)},
    {"8X8B8G8R", Rgb(32, 0xFF, 0xFF00, 0xFF0000)},
    {"8R8G8B8X", Rgb(32, 0xFF000000, 0xFF0000, 0xFF00)},
    {"PAL8", Palette(8)},
    {"PAL4", Palette(4)},
};

// Does a linear search by exact name. An unknown name records a non-fatal failure and returns a
// zeroed format, which PixelFormat::From reads as Unsupported.
ddraw::DDPIXELFORMAT Named(const std::string& name) {
  for (const NamedFormat& f : kFormats) {
    if (name == f.name) return f.format;
  }
  ADD_FAILURE() << "no format " << name;
  return {};
}

// Entries 0..7 are the colours the tests draw with; the rest are far from all of them.
const std::vector<uint32_t>& TestPalette() {
  // Built once, on the first call. Entries 8 to 255 only range over red 40-46, green 196-200 and
  // blue 60-62, so a nearest-entry search for a drawn colour lands on 0 to 7. For example,
  // Gdi(250, 10, 5) picks entry 1.
  static const std::vector<uint32_t> palette = [] {
    std::vector<uint32_t> p = {kBlack, kRed, kGreen, kBlue, kWhite, kTeal, kYellow, kGray};
    for (int i = 8; i < 256; ++i) p.push_back(Gdi(40 + i % 7, 200 - i % 5, 60 + i % 3));
    return p;
  }();
  return palette;
}

// An image with its own memory; the rows have a spare word at their end.
struct Picture {
  // Whole words, zeroed on construction, so an untouched pixel or spare word reads as 0.
  std::vector<uint32_t> memory;
  Image image;
  Picture(const ddraw::DDPIXELFORMAT& format, int width, int height) {
    image.format = PixelFormat::From(format);
    image.width = width;
    image.height = height;
    // The minimum pitch is aligned to 4, and 4 more bytes are added for the spare word. For 5R6G5B
    // at width 7, 14 bytes align to 16, so the pitch is 20.
    image.pitch = adapter::MinimumPitch(image.format, width, 4) + 4;
    // The pitch is a multiple of 4, so the division is exact. One more word is added at the end.
    // For example, 20 bytes × 5 rows gives 25 words plus 1, which is 26.
    memory.assign(static_cast<size_t>(image.pitch) * height / 4 + 1, 0);
    image.data = reinterpret_cast<uint8_t*>(memory.data());
    // Every Picture shares the one test palette unless a test points it elsewhere, as
    // PalettesCopyIndexesOrChooseTheNearestEntry does.
    image.palette = TestPalette().data();
  }
  explicit Picture(const std::string& name, int width, int height)
      : Picture(Named(name), width, height) {}
  // Converts a colour in Gdi order to this format's raw pixel value.
  uint32_t Raw(uint32_t colour) const { return PixelFromColour(image, colour); }
  // ASSERT_TRUE here returns only from Fill, not from the calling test. A refused fill is recorded
  // as a failure, but the test goes on.
  void Fill(const RECT& r, uint32_t colour) { ASSERT_TRUE(adapter::Fill(image, r, Raw(colour))); }
  // Reads the raw pixel and converts it back to Gdi order, so results from different formats can
  // be compared with Distance.
  uint32_t ColourAt(int x, int y) const { return ColourFromPixel(image, ReadPixel(image, x, y)); }
};

// These are the three packed layouts where two neighbouring pixels share one chroma pair.
bool IsYuv(const Image& image) {
  return image.format.layout == Layout::Yuy2 || image.format.layout == Layout::Uyvy ||
         image.format.layout == Layout::Yvyu;
}

// How far a colour may move through a format and back, a channel.
int Tolerance(const Image& image) {
  // Palettes and every other non-RGB layout must round-trip exactly.
  if (IsYuv(image)) return 2;
  if (image.format.layout != Layout::Rgb) return 0;
  int worst = 0;
  // Shifting the mask down until its lowest bit is set leaves the channel's maximum value m. Half
  // a step in 8-bit terms, rounded up, is then (255 + 2m - 1) / 2m. For a 5-bit channel (m = 31)
  // that is 316/62 = 5. A 6-bit channel gives 3, 8 bits give 1, 3 bits give 19 and 2 bits give 43.
  for (uint32_t mask : {image.format.red, image.format.green, image.format.blue}) {
    while ((mask & 1) == 0) mask >>= 1;
    worst = std::max<int>(worst, (255 + 2 * mask - 1) / (2 * mask));  // half a step, rounded up
  }
  return worst;
}

// Largest channel difference between two colours of one byte order.
int Distance(uint32_t a, uint32_t b) {
  // Only the low three bytes count, so the spare byte of a 32-bit value never adds to the
  // distance. Both arguments must use the same channel order.
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    worst = std::max(
        worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  }
  return worst;
}

// Swaps the red and blue bytes, turning a Gdi colour into the order ToRgb32 returns. For example,
// kRed 0x0000FF becomes 0xFF0000.
uint32_t Rgb32(uint32_t gdi) {
  return (gdi & 0xFF) << 16 | (gdi & 0xFF00) | (gdi >> 16 & 0xFF);
}

// A raw pattern that tells every pixel apart (within what the format holds).
uint32_t PatternValue(const Image& image, int x, int y) {
  // Neighbouring pixels get scattered values. The switch keeps only what the format can hold: the
  // top 4 bits as a PAL4 index, the top 8 bits as a PAL8 index, and only the channel bits for RGB
  // so unused bits stay zero. Every other layout takes the top 24 bits as the packed Y, U and V.
  uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + 11) * 2654435761u;
  switch (image.format.layout) {
    case Layout::Palette4:
      return v >> 28;
    case Layout::Palette8:
      return v >> 24;
    case Layout::Rgb:
      return v & (image.format.red | image.format.green | image.format.blue);
    default:
      return v >> 8;  // Y, U, V
  }
}

// Writes raw values directly, bypassing colour conversion, so same-format copies can be compared
// value for value with the source.
void DrawPattern(Image& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      adapter::WritePixel(image, x, y, PatternValue(image, x, y));
    }
  }
}

TEST(PixelFormat, ReadsTheFormatsTheAdapterHolds) {
  // The expected layout, and the bits a pixel that From must report for it.
  struct Case {
    ddraw::DDPIXELFORMAT format;
    Layout layout;
    int bits;
  } cases[] = {
      {FourCC("YUY2"), Layout::Yuy2, 16},
      {FourCC("YUYV"), Layout::Yuy2, 16},
      {FourCC("UYVY"), Layout::Uyvy, 16},
      {FourCC("YVYU"), Layout::Yvyu, 16},
      {Palette(8), Layout::Palette8, 8},
      {Palette(4), Layout::Palette4, 4},
      {Rgb(16, 0xF800, 0x07E0, 0x001F), Layout::Rgb, 16},
      {Rgb(15, 0x7C00, 0x03E0, 0x001F), Layout::Rgb, 16},
      {Rgb(8, 0xE0, 0x1C, 0x03), Layout::Rgb, 8},
      {Rgb(24, 0xFF0000, 0xFF00, 0xFF), Layout::Rgb, 24},
      {Rgb(32, 0xFF0000, 0xFF00, 0xFF), Layout::Rgb, 32},
      // Refused: other FourCCs (case matters), masks neither library has, YUV masks, nothing.
      {FourCC("IF09"), Layout::Unsupported, 0},
      {FourCC("yuy2"), Layout::Unsupported, 0},
      {FourCC("CYUV"), Layout::Unsupported, 0},
      {Rgb(16, 0xFC00, 0x03E0, 0x001F), Layout::Unsupported, 0},
      {Rgb(8, 0xC0, 0x38, 0x07), Layout::Unsupported, 0},
      {Rgb(32, 0xF800, 0x07E0, 0x001F), Layout::Unsupported, 0},
      {Rgb(32, 0x3FF00000, 0x000FFC00, 0x000003FF), Layout::Unsupported, 0},
      {Rgb(12, 0x0F00, 0x00F0, 0x000F), Layout::Unsupported, 0},
      {[] {
         // Uses a mask set that would otherwise look like RGB, but assigning DDPF_YUV replaces the
         // RGB flag entirely. The format must then be refused.
         auto f = Rgb(16, 0xFF00, 0x00F0, 0x000F);
         f.dwFlags = ddraw::DDPF_YUV;
         return f;
       }(),
       Layout::Unsupported, 0},
      {ddraw::DDPIXELFORMAT{}, Layout::Unsupported, 0},
  };
  for (const Case& c : cases) {
    // Cases have no name, so the flags, bit count and red mask identify a failing one.
    SCOPED_TRACE(testing::Message() << "flags " << c.format.dwFlags << " bits "
                                    << c.format.dwRGBBitCount << " red " << c.format.dwRBitMask);
    PixelFormat f = PixelFormat::From(c.format);
    EXPECT_EQ(f.layout, c.layout);
    EXPECT_EQ(f.bitsPerPixel, c.bits);
  }
}

TEST(PixelFormat, MinimumPitchCoversWholePairsNibblesAndAlignment) {
  // Covers several rules. YUY2 at width 5 rounds up to three whole pairs, giving 12 bytes. PAL4 at
  // width 5 needs 3 bytes of nibbles, and 4 with alignment 4. An alignment of 0 acts like 1, so
  // 3R3G2B at width 3 gives 3.
  struct Case {
    const char* format;
    int width, alignment, pitch;
  } cases[] = {
      {"YUY2", 352, 4, 704}, {"YUY2", 5, 1, 12},   {"UYVY", 1, 8, 8},       {"PAL4", 5, 1, 3},
      {"PAL4", 5, 4, 4},     {"PAL8", 7, 1, 7},    {"PAL8", 7, 8, 8},       {"5R6G5B", 352, 4, 704},
      {"8R8G8B", 5, 4, 16},  {"8R8G8B", 5, 1, 15}, {"8X8R8G8B", 3, 16, 16}, {"3R3G2B", 3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " width " << c.width);
    EXPECT_EQ(adapter::MinimumPitch(PixelFormat::From(Named(c.format)), c.width, c.alignment),
              c.pitch);
  }
  // An unsupported format has no pitch at all.
  EXPECT_EQ(adapter::MinimumPitch(PixelFormat{}, 352, 4), 0);
}

TEST(PixelColours, KnownColoursRoundTripThroughEveryFormat) {
  for (const NamedFormat& f : kFormats) {
    // Two pixels wide, so a YUV picture holds one whole pair.
    Picture p(f.format, 2, 1);
    SCOPED_TRACE(f.name);
    for (uint32_t colour : {kRed, kGreen, kBlue, kWhite, kTeal, kBlack}) {
      SCOPED_TRACE(testing::Message() << std::hex << colour);
      uint32_t raw = p.Raw(colour);
      // The only error allowed is the format's own quantisation from Tolerance, for example 5 for
      // 5R6G5B.
      EXPECT_LE(Distance(ColourFromPixel(p.image, raw), colour), Tolerance(p.image));
    }
  }
}

TEST(PixelColours, RawValuesFollowTheMasksAndBt601) {
  // A worked case: teal through 5R6G5B keeps green 128 as 32 of 63, shifted by 5 to give 0x400,
  // and blue 128 as 16 of 31, giving 0x10. Together they make 0x0410. YUY2 white is Y 235 with
  // neutral chroma 128, the BT.601 studio range.
  struct Case {
    const char* format;
    uint32_t colour, raw;
  } cases[] = {
      {"5R6G5B", kRed, 0xF800},
      {"5R6G5B", kTeal, 0x0410},
      {"5B6G5R", kRed, 0x001F},
      {"1X5R5G5B", kWhite, 0x7FFF},
      {"3R3G2B", kBlue, 0x03},
      {"8R8G8B", kTeal, 0x008080},
      {"8X8R8G8B", Gdi(1, 2, 3), 0x010203},
      {"8R8G8B8X", Gdi(1, 2, 3), 0x01020300},
      {"YUY2", kWhite, 0xEB8080},
      {"YUY2", kBlack, 0x108080},
      {"UYVY", kRed, 0x515AF0},
      {"PAL8", kTeal, 5},
      {"PAL8", Gdi(250, 10, 5), 1},
      {"PAL4", kGray, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << c.colour);
    Picture p(c.format, 2, 1);
    EXPECT_EQ(p.Raw(c.colour), c.raw);
  }
}

TEST(PixelFill, FillsTheClippedRectangleAndNothingElse) {
  // kInside covers x 2-4 and y 1-3. kPartlyOutside must be clipped to x 4-6 and y 0-1 of the 7 × 5
  // picture.
  const RECT kInside{2, 1, 5, 4}, kPartlyOutside{4, -3, 99, 2};
  for (const NamedFormat& f : kFormats) {
    for (const RECT& r : {kInside, kPartlyOutside}) {
      SCOPED_TRACE(testing::Message() << f.name << " rect " << r.left << "," << r.top);
      Picture p(f.format, 7, 5);
      p.Fill({0, 0, 7, 5}, kBlue);
      p.Fill(r, kTeal);
      // These are the raw values both areas should hold, in this format.
      uint32_t a = p.Raw(kBlue), b = p.Raw(kTeal);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
          bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          uint32_t expected = inside ? b : a;
          // The pixel's own Y (bits 16-23) follows the rectangle. Its chroma (low 16 bits) turns
          // teal if either pixel of its pair was inside. For example, with kInside x = 5 lies
          // outside, but its pair starts at 4, which is inside. It keeps blue Y with teal chroma.
          if (IsYuv(p.image)) {  // the chroma belongs to the pair
            int pair = x & ~1;
            bool touched = y >= r.top && y < r.bottom && pair + 1 >= r.left && pair < r.right;
            expected = (expected & 0xFF0000) | ((touched ? b : a) & 0xFFFF);
          }
          EXPECT_EQ(ReadPixel(p.image, x, y), expected) << x << "," << y;
        }
      }
      // The spare word at the end of each row is never written.
      for (int y = 0; y < 5; ++y) {
        uint32_t spare;
        // The last 4 bytes of each row lie past the pixels. Memory starts zeroed, so any write
        // that spilled over the width would show here.
        std::memcpy(&spare, p.image.data + y * p.image.pitch + p.image.pitch - 4, 4);
        EXPECT_EQ(spare, 0u);
      }
    }
  }
}

TEST(PixelFill, RefusesWhatItCannotFill) {
  Picture p("5R6G5B", 4, 4);
  // The rectangle starts at the right edge, so nothing of it is left after clipping.
  EXPECT_FALSE(adapter::Fill(p.image, {4, 0, 8, 4}, 1));  // outside
  EXPECT_FALSE(adapter::Fill(p.image, {2, 2, 2, 3}, 1));  // empty
  Image unsupported = p.image;
  unsupported.format = PixelFormat::From(FourCC("IF09"));
  // The rectangle is valid, but the format is refused.
  EXPECT_FALSE(adapter::Fill(unsupported, {0, 0, 4, 4}, 1));
  Image narrow = p.image;
  narrow.pitch = 6;  // fewer bytes than 4 pixels need
  EXPECT_FALSE(adapter::Fill(narrow, {0, 0, 4, 4}, 1));
  // Every call above failed, so the zeroed memory is still untouched.
  EXPECT_EQ(ReadPixel(p.image, 0, 0), 0u);
}

TEST(PixelBlit, SameFormatCopyIsExact) {
  for (const NamedFormat& f : kFormats) {
    SCOPED_TRACE(f.name);
    Picture src(f.format, 8, 6), dst(f.format, 8, 6);
    DrawPattern(src.image);
    dst.Fill({0, 0, 8, 6}, kWhite);
    uint32_t white = dst.Raw(kWhite);
    // Both rectangles are 4 × 3, so the copy is one to one. Destination (x, y) shows source (x -
    // 2, y - 1), and the rest keeps the white fill.
    ASSERT_TRUE(Blit(dst.image, {4, 2, 8, 5}, src.image, {2, 1, 6, 4}, {}));
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        // No x < 8 check is needed, because the picture is 8 wide.
        bool inside = x >= 4 && y >= 2 && y < 5;
        EXPECT_EQ(ReadPixel(dst.image, x, y), inside ? ReadPixel(src.image, x - 2, y - 1) : white)
            << x << "," << y;
      }
    }
  }
}

TEST(PixelBlit, NearestStretchByTwoDuplicatesEveryPixel) {
  for (const NamedFormat& f : kFormats) {
    SCOPED_TRACE(f.name);
    Picture src(f.format, 6, 4), dst(f.format, 12, 8);
    DrawPattern(src.image);
    ASSERT_TRUE(Blit(dst.image, {0, 0, 12, 8}, src.image, {0, 0, 6, 4}, {}));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        // A doubled pixel at destination (x, y) comes from source (x / 2, y / 2).
        uint32_t expected = ReadPixel(src.image, x / 2, y / 2);
        uint32_t got = ReadPixel(dst.image, x, y);
        // For example, destination pixels 2 and 3 both come from source pixel 1. Their pair's
        // chroma is that pixel's, not the chroma of source pair 0-1 as a whole.
        if (IsYuv(src.image)) {  // Y is duplicated; a destination pair holds one source pixel
          EXPECT_EQ(got >> 16, expected >> 16) << x << "," << y;
        } else {
          EXPECT_EQ(got, expected) << x << "," << y;
        }
      }
    }
  }
}

// Halving samples the point where four source pixels meet; the top left one is taken.
TEST(PixelBlit, NearestHalvingTakesTheTopLeftPixelOfEachBlock) {
  for (const NamedFormat& f : kFormats) {
    // The pictures must exist first, because IsYuv reads the format from the image.
    Picture src(f.format, 12, 8), dst(f.format, 6, 4);
    if (IsYuv(src.image)) continue;  // a pair cannot be halved into one pixel
    SCOPED_TRACE(f.name);
    DrawPattern(src.image);
    ASSERT_TRUE(Blit(dst.image, {0, 0, 6, 4}, src.image, {0, 0, 12, 8}, {}));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        // Destination (x, y) must equal source (2x, 2y), with no averaging.
        EXPECT_EQ(ReadPixel(dst.image, x, y), ReadPixel(src.image, 2 * x, 2 * y)) << x << "," << y;
      }
    }
  }
}

// Source pictures of 8 x 4 pixels in coloured blocks two pixels wide (whole YUV pairs),
// converted at the same size, enlarged and shrunk; every destination pixel is compared through
// ToRgb32 with the block it shows.
TEST(PixelBlit, ConversionsKeepTheColours) {
  struct Case {
    const char* from;
    const char* to;
    int width, height;  // of the destination
    int tolerance;      // what the destination's format and the libraries may add
  } cases[] = {
      {"YUY2", "5R6G5B", 8, 4, 8},
      {"5R6G5B", "YUY2", 8, 4, 8},
      {"PAL8", "8X8R8G8B", 8, 4, 0},
      {"8R8G8B", "8X8R8G8B", 8, 4, 0},
      {"UYVY", "1X5R5G5B", 16, 8, 10},
      {"YVYU", "8X8R8G8B", 16, 8, 4},
      {"8X8R8G8B", "PAL8", 8, 4, 0},
      {"PAL4", "5R6G5B", 16, 8, 4},
      {"3R3G2B", "5R6G5B", 8, 4, 4},
      {"5R6G5B", "3R3G2B", 16, 8, 43},
      {"8X8R8G8B", "PAL4", 16, 8, 0},
      {"YUY2", "UYVY", 16, 8, 3},
      {"8R8G8B", "5B6G5R", 16, 8, 8},
      {"2B3G3R", "8X8R8G8B", 8, 4, 0},
      {"1X5R5G5B", "5R6G5B", 24, 12, 8},
      {"PAL8", "5R6G5B", 16, 8, 4},
      // Shrunk to half: one pixel a block (only in height into YUV, whose pairs share colour).
      {"8X8R8G8B", "5R6G5B", 4, 2, 4},
      {"1X5R5G5B", "YUY2", 8, 2, 8},
      {"YUY2", "8X8R8G8B", 4, 2, 4},
      {"PAL8", "1X5R5G5B", 4, 2, 4},
  };
  // A 2 × 4 grid of colours. Each colour fills a 2 × 2 source block.
  const uint32_t blocks[2][4] = {{kRed, kGreen, kBlue, kWhite}, {kTeal, kBlack, kYellow, kGray}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from << " -> " << c.to << " " << c.width << "x" << c.height);
    Picture src(c.from, 8, 4), dst(c.to, c.width, c.height);
    for (int row = 0; row < 2; ++row) {
      for (int col = 0; col < 4; ++col) {
        src.Fill({col * 2, row * 2, col * 2 + 2, row * 2 + 2}, blocks[row][col]);
      }
    }
    ASSERT_TRUE(Blit(dst.image, {0, 0, c.width, c.height}, src.image, {0, 0, 8, 4}, {}));
    std::vector<uint32_t> shown = ToRgb32(dst.image, {0, 0, c.width, c.height});
    ASSERT_EQ(shown.size(), static_cast<size_t>(c.width * c.height));
    // The case's own allowance is added to the source format's quantisation, plus 2 more when the
    // source is YUV.
    int tolerance = c.tolerance + Tolerance(src.image) + (IsYuv(src.image) ? 2 : 0);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Maps a destination pixel to its source pixel, then halves that to the block. For a
        // 16-wide destination, x = 5 gives 5 × 8 / 16 = 2, which is block column 1. For a 4-wide
        // destination, x = 1 also gives source column 2 and block column 1.
        uint32_t original = blocks[y * 4 / c.height / 2][x * 8 / c.width / 2];
        EXPECT_LE(Distance(shown[y * c.width + x], Rgb32(original)), tolerance)
            << x << "," << y << " shows " << std::hex << shown[y * c.width + x];
      }
    }
  }
}

TEST(PixelBlit, RectanglesPartlyOutsideAreClippedKeepingTheScale) {
  struct Case {
    const char* format;
    RECT dest, source;
    // Integer division truncates. Every covered pixel has x ≥ destX, so the quotient is never
    // negative there.
    int destX, sourceX, factor;  // destination x shows source (x - destX) / factor + sourceX
    int destY, sourceY;
  } cases[] = {
      // Twice the size, the destination hanging over the top left.
      {"5R6G5B", {-2, -2, 6, 6}, {0, 0, 4, 4}, -2, 0, 2, -2, 0},
      // One to one, the source hanging over the left.
      {"8X8R8G8B", {0, 0, 6, 4}, {-2, 0, 4, 4}, 0, -2, 1, 0, 0},
      // Twice the size, the source hanging over the bottom right.
      {"8R8G8B", {0, 0, 8, 8}, {2, 2, 6, 6}, 0, 2, 2, 0, 2},
      // Converted by swscale, the destination hanging over the left.
      {"YUY2", {-2, 0, 6, 4}, {0, 0, 8, 4}, -2, 0, 1, 0, 0},
      {"PAL8", {-4, -4, 4, 4}, {0, 0, 4, 4}, -4, 0, 2, -4, 0},
      // Inside the destination, nothing hanging over: only the rectangle is written.
      {"YUY2", {2, 2, 6, 4}, {2, 0, 6, 2}, 2, 2, 1, 2, 0},
      {"1X5R5G5B", {1, 1, 5, 5}, {1, 1, 3, 3}, 1, 1, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " dest " << c.dest.left << "," << c.dest.top);
    // Only the YUY2 case needs an 8-wide source, so every row has whole pairs.
    bool pairs = PixelFormat::From(Named(c.format)).layout == Layout::Yuy2;
    // src is the picture being copied. same takes the copy in the source's format, and dst takes
    // it in 32-bit RGB.
    Picture src(c.format, pairs ? 8 : 4, 4), dst("8X8R8G8B", 6, 6), same(c.format, 6, 6);
    for (int y = 0; y < src.image.height; ++y) {
      for (int x = 0; x < src.image.width; x += 2) {
        // Each 2-pixel span gets one of palette entries 1 to 7, so YUV pairs never mix colours.
        // The pick moves one entry on each row, so shifted or misscaled rows show.
        uint32_t colour = TestPalette()[1 + (x / 2 + y) % 7];
        src.Fill({x, y, x + 2, y + 1}, colour);
      }
    }
    // Into the same format (pixman or row copies) and into 32-bit RGB (swscale when different).
    for (Picture* target : {&same, &dst}) {
      target->Fill({0, 0, 6, 6}, kBlack);
      ASSERT_TRUE(Blit(target->image, c.dest, src.image, c.source, {}));
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
          // For example, in the first case x = 0 gives (0 + 2) / 2 = source column 1. In the
          // second case, x = 0 gives source column -2. That pixel is not covered, so it must stay
          // black while the rest keep the one-to-one scale.
          int sx = (x - c.destX) / c.factor + c.sourceX;
          int sy = (y - c.destY) / c.factor + c.sourceY;
          bool covered = x >= c.dest.left && x < c.dest.right && y >= c.dest.top &&
                         y < c.dest.bottom && sx >= 0 && sx < src.image.width && sy >= 0 &&
                         sy < src.image.height;
          // Both sides are compared as Gdi colours through their own formats. A 2 × Tolerance
          // allowance covers two conversions.
          uint32_t expected = covered ? src.ColourAt(sx, sy) : kBlack;
          EXPECT_LE(Distance(target->ColourAt(x, y), expected), 2 * Tolerance(src.image))
              << x << "," << y;
        }
      }
    }
  }
}

TEST(PixelBlit, RefusesUnsupportedFormatsAndEmptyRectangles) {
  Picture a("5R6G5B", 4, 4), b("5R6G5B", 4, 4);
  // Shares b's memory, with only the format replaced by masks that From refuses.
  Image unsupported = b.image;
  unsupported.format = PixelFormat::From(Rgb(16, 0xFC00, 0x03E0, 0x001F));
  struct Case {
    const char* what;
    Image* dest;
    const Image* source;
    RECT destRect, sourceRect;
  } cases[] = {
      {"unsupported destination", &unsupported, &a.image, {0, 0, 4, 4}, {0, 0, 4, 4}},
      {"unsupported source", &a.image, &unsupported, {0, 0, 4, 4}, {0, 0, 4, 4}},
      {"destination outside", &a.image, &b.image, {4, 4, 8, 8}, {0, 0, 4, 4}},
      {"source outside", &a.image, &b.image, {0, 0, 4, 4}, {-8, 0, -4, 4}},
      {"inverted", &a.image, &b.image, {4, 0, 0, 4}, {0, 0, 4, 4}},
      {"empty source", &a.image, &b.image, {0, 0, 4, 4}, {1, 1, 1, 3}},
  };
  // The source is made non-zero, so any pixel a refused call copied would show in a.
  b.Fill({0, 0, 4, 4}, kWhite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Blit(*c.dest, c.destRect, *c.source, c.sourceRect, {}));
  }
  EXPECT_EQ(ReadPixel(a.image, 0, 0), 0u);  // nothing drawn
  // Converting an unsupported image gives an empty result rather than pixels.
  EXPECT_TRUE(ToRgb32(unsupported, {0, 0, 4, 4}).empty());
}

TEST(PixelBlit, OddWidthsAndPositionsOfPackedYuvUseWholePairs) {
  Picture yuv("YUY2", 5, 2), rgb("8X8R8G8B", 5, 2);
  // Five pixels take three pairs of 4 bytes, 12 in all, and Picture adds the spare word.
  EXPECT_EQ(yuv.image.pitch, 12 + 4);
  yuv.Fill({0, 0, 5, 2}, kTeal);
  yuv.Fill({4, 1, 5, 2}, kRed);  // the last pixel, alone in its pair
  // The lone last pixel keeps its own colour, even though its pair is only half inside the width.
  EXPECT_EQ(ReadPixel(yuv.image, 4, 1), yuv.Raw(kRed));
  // This reads the second half of the last pair, past the width. The fills leave it at zero.
  EXPECT_EQ(ReadPixel(yuv.image, 5, 1), 0u);  // beyond the width
  std::vector<uint32_t> shown = ToRgb32(yuv.image, {0, 0, 5, 2});
  ASSERT_EQ(shown.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    // Index 9 is pixel (4, 1), the one filled red.
    EXPECT_LE(Distance(shown[i], Rgb32(i == 9 ? kRed : kTeal)), 4) << i;
  }
  // An odd column alone is converted with its pair, then cut out.
  std::vector<uint32_t> column = ToRgb32(yuv.image, {3, 0, 4, 2});
  ASSERT_EQ(column.size(), 2u);
  // column[1] is pixel (3, 1).
  EXPECT_LE(Distance(column[1], Rgb32(kTeal)), 4);
  // Drawn into RGB with all five pixels converted.
  ASSERT_TRUE(Blit(rgb.image, {0, 0, 5, 2}, yuv.image, {0, 0, 5, 2}, {}));
  EXPECT_LE(Distance(rgb.ColourAt(4, 1), kRed), 4);
  EXPECT_LE(Distance(rgb.ColourAt(3, 1), kTeal), 4);
  // An odd destination position widens the rectangle to the pair.
  rgb.Fill({0, 0, 5, 2}, kBlue);
  // Destination x = 1 is widened down to the pair start, 0, so the 4-pixel source fills x 0 to 3.
  // Pixel 4 keeps its teal.
  ASSERT_TRUE(Blit(yuv.image, {1, 0, 3, 1}, rgb.image, {0, 0, 4, 1}, {}));
  for (int x = 0; x < 4; ++x) EXPECT_LE(Distance(yuv.ColourAt(x, 0), kBlue), 4) << x;
  EXPECT_LE(Distance(yuv.ColourAt(4, 0), kTeal), 4);
}

// The filters switch interpolation on per direction; the other direction keeps duplicating.
TEST(PixelBlit, FiltersInterpolateOnlyInTheirDirection) {
  // Into 8X8R8G8B: from the same format and from 24 bits through pixman, from YUV through
  // swscale.
  struct Case {
    const char* from;
    ScaleFilter filter;
  } cases[] = {
      {"8X8R8G8B", {true, false}},  {"8X8R8G8B", {false, true}}, {"8X8R8G8B", {true, true}},
      {"8X8R8G8B", {false, false}}, {"8R8G8B", {true, false}},   {"8R8G8B", {false, true}},
      {"8R8G8B", {true, true}},     {"8R8G8B", {false, false}},  {"YUY2", {true, false}},
      {"YUY2", {false, true}},      {"YUY2", {true, true}},      {"YUY2", {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from << " filter " << c.filter.horizontal << "," << c.filter.vertical);
    // A checkerboard of black and white 2 x 2 blocks, 8 x 8, stretched to 32 x 32.
    Picture src(c.from, 8, 8), dst("8X8R8G8B", 32, 32);
    for (int y = 0; y < 8; y += 2) {
      // x and y step by 2, so (x + y) % 4 alternates between 0 and 2. That gives 2 × 2 blocks of
      // black and white, and each block becomes 8 × 8 after the 4× stretch.
      for (int x = 0; x < 8; x += 2) src.Fill({x, y, x + 2, y + 2}, (x + y) % 4 ? kWhite : kBlack);
    }
    ASSERT_TRUE(Blit(dst.image, {0, 0, 32, 32}, src.image, {0, 0, 8, 8}, c.filter));
    std::vector<uint32_t> px = ToRgb32(dst.image, {0, 0, 32, 32});
    ASSERT_EQ(px.size(), 32u * 32u);
    bool greyAcross = false, greyDown = false;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Only black and white are drawn, so one channel is enough.
        uint32_t v = px[y * 32 + x] & 0xFF;
        // The margin of 8 at both ends lets YUV round-trip error count as black or white.
        bool grey = v > 8 && v < 247;
        // Within a block's interior column or row only the other direction can blend.
        if (grey && (y % 8 == 3 || y % 8 == 4)) greyAcross = true;
        if (grey && (x % 8 == 3 || x % 8 == 4)) greyDown = true;
      }
    }
    EXPECT_EQ(greyAcross, c.filter.horizontal);
    EXPECT_EQ(greyDown, c.filter.vertical);
  }
}

TEST(PixelBlit, PalettesCopyIndexesOrChooseTheNearestEntry) {
  Picture src("PAL8", 4, 2), dst("PAL8", 8, 4), rgb("8X8R8G8B", 4, 2);
  // If the copy converted by colour, this all-black palette would turn every pixel into index 0.
  std::vector<uint32_t> other(256, kBlack);  // a destination palette that differs
  dst.image.palette = other.data();
  for (int x = 0; x < 4; ++x) adapter::WritePixel(src.image, x, 0, 200 + x);
  for (int x = 0; x < 4; ++x) adapter::WritePixel(src.image, x, 1, 5);
  ASSERT_TRUE(Blit(dst.image, {0, 0, 8, 4}, src.image, {0, 0, 4, 2}, {true, true}));
  for (int x = 0; x < 8; ++x) {
    // With the 2× stretch, destination row 1 comes from source row 0 and row 3 from source row 1.
    // Even with both filters on, the indexes themselves arrive, duplicated in pairs.
    EXPECT_EQ(ReadPixel(dst.image, x, 1), 200u + x / 2);
    EXPECT_EQ(ReadPixel(dst.image, x, 3), 5u);
  }
  // The green and blue are near teal (0, 128, 128), entry 5.
  rgb.Fill({0, 0, 4, 2}, Gdi(0, 120, 140));   // nearest: teal
  // Near yellow (255, 255, 0), entry 6. Only entries 0 to 15 can be chosen in PAL4.
  rgb.Fill({2, 0, 4, 2}, Gdi(250, 240, 10));  // nearest: yellow
  Picture pal4("PAL4", 4, 2);
  ASSERT_TRUE(Blit(pal4.image, {0, 0, 4, 2}, rgb.image, {0, 0, 4, 2}, {}));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(ReadPixel(pal4.image, x, 1), x < 2 ? 5u : 6u);
}

TEST(PixelBlit, OverlappingSourceAndDestinationReadTheOriginal) {
  struct Case {
    const char* format;
    RECT dest, source;
  } cases[] = {
      {"5R6G5B", {2, 1, 8, 7}, {0, 0, 6, 6}},  // copy down and right
      {"5R6G5B", {0, 0, 8, 8}, {1, 1, 5, 5}},  // stretched over its own source
      {"YUY2", {0, 0, 8, 8}, {2, 1, 6, 5}},    // swscale, same format stretched
      {"8R8G8B", {0, 0, 6, 6}, {2, 2, 8, 8}},  // copy up and left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // apart copies from an untouched twin of the same picture. It shows what the blit must produce
    // when the source is read before any of it is overwritten.
    Picture in_place(c.format, 8, 8), apart(c.format, 8, 8), original(c.format, 8, 8);
    DrawPattern(in_place.image);
    DrawPattern(apart.image);
    DrawPattern(original.image);
    ASSERT_TRUE(Blit(in_place.image, c.dest, in_place.image, c.source, {}));
    ASSERT_TRUE(Blit(apart.image, c.dest, original.image, c.source, {}));
    // Whole buffers are compared, spare words included.
    EXPECT_EQ(in_place.memory, apart.memory);
  }
}

}  // namespace
