// The pixel formats the adapter holds (see pixels.h): what pixman and libswscale call each of
// them, and single pixels and colours read and written in them. YUV values follow ITU-R BT.601
// with video range (Y 16..235), as swscale does by default.
#include <algorithm>
#include <bit>
#include <cmath>

#include "ddraw/pixels_internal.h"

namespace adapter {
namespace pixel_work {
namespace {

// The RGB layouts the adapter holds, with what each library calls them.
struct RgbLayout {
  // Total bits a pixel; a 15-bit DirectDraw format is stored here as 16, since From retries 15 as
  // 16.
  int bits;
  // Masks of each channel within the pixel value as LoadRaw reads it, lowest byte first.
  uint32_t red, green, blue;
  AVPixelFormat av;
  pixman_format_code_t pixman;
};

// FindRgb returns the first exact match. For 24 and 32 bits the swscale names give byte order in
// memory: red mask 0xFF0000 puts red in byte 2, so the bytes run B, G, R and the format is
// AV_PIX_FMT_BGR24.
const RgbLayout kRgbLayouts[] = {
    // 8 bits: pixman only. swscale has no 3-3-2 with red highest, and it dithers what it writes
    // in 8-bit RGB, which a display adapter's blitter never did.
    {8, 0xE0, 0x1C, 0x03, AV_PIX_FMT_NONE, PIXMAN_r3g3b2},
    {8, 0x07, 0x38, 0xC0, AV_PIX_FMT_NONE, PIXMAN_b2g3r3},
    {16, 0xF800, 0x07E0, 0x001F, AV_PIX_FMT_RGB565LE, PIXMAN_r5g6b5},
    {16, 0x001F, 0x07E0, 0xF800, AV_PIX_FMT_BGR565LE, PIXMAN_b5g6r5},
    {16, 0x7C00, 0x03E0, 0x001F, AV_PIX_FMT_RGB555LE, PIXMAN_x1r5g5b5},
    {16, 0x001F, 0x03E0, 0x7C00, AV_PIX_FMT_BGR555LE, PIXMAN_x1b5g5r5},
    {16, 0x0F00, 0x00F0, 0x000F, AV_PIX_FMT_RGB444LE, PIXMAN_x4r4g4b4},
    {16, 0x000F, 0x00F0, 0x0F00, AV_PIX_FMT_BGR444LE, PIXMAN_x4b4g4r4},
    {24, 0xFF0000, 0x00FF00, 0x0000FF, AV_PIX_FMT_BGR24, PIXMAN_r8g8b8},
    {24, 0x0000FF, 0x00FF00, 0xFF0000, AV_PIX_FMT_RGB24, PIXMAN_b8g8r8},
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, AV_PIX_FMT_BGR0, PIXMAN_x8r8g8b8},
    {32, 0x000000FF, 0x0000FF00, 0x00FF0000, AV_PIX_FMT_RGB0, PIXMAN_x8b8g8r8},
    {32, 0xFF000000, 0x00FF0000, 0x0000FF00, AV_PIX_FMT_0BGR, PIXMAN_r8g8b8x8},
    {32, 0x0000FF00, 0x00FF0000, 0xFF000000, AV_PIX_FMT_0RGB, PIXMAN_b8g8r8x8},
};

// Every field must match exactly, so masks with the same channels in other positions or widths are
// not found, and the result is nullptr.
const RgbLayout* FindRgb(int bits, uint32_t red, uint32_t green, uint32_t blue) {
  for (const RgbLayout& l : kRgbLayouts) {
    if (l.bits == bits && l.red == red && l.green == green && l.blue == blue) return &l;
  }
  return nullptr;
}

// Channel value scaled between 8 bits and a mask's width.
uint32_t PackChannel(uint32_t value8, uint32_t mask) {
  // A channel with no mask packs to nothing.
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  // Rounds to the nearest step. For mask 0xF800 the shift is 11 and max is 31: 255 gives
  // (7905+127)/255 = 31, so 0xF800, and 128 gives (3968+127)/255 = 16.
  return ((value8 * max + 127) / 255) << shift & mask;
}
uint32_t UnpackChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  // The inverse with rounding, so the ends are kept. For a 5-bit field, 31 gives (7905+15)/31 =
  // 255 and 16 gives (4080+15)/31 = 132.
  return (((pixel & mask) >> shift) * 255 + max / 2) / max;
}

uint8_t Clamp8(double v) {
  // lround takes halves away from zero, and the clamp holds results from out-of-range input within
  // a byte.
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// BT.601, video range: 0x00YYUUVV from R, G, B and back.
uint32_t YuvFromRgb(int r, int g, int b) {
  // White (255, 255, 255) gives Y = 16 + 219 = 235, and its U and V coefficients each sum to zero,
  // so both are 128.
  double y = 16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
  double u = 128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
  double v = 128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
  return static_cast<uint32_t>(Clamp8(y)) << 16 | static_cast<uint32_t>(Clamp8(u)) << 8 | Clamp8(v);
}
uint32_t ColourFromYuv(uint32_t yuv) {
  // Spreads Y from 16..235 onto 0..255 and centres chroma on zero before the inverse matrix. The
  // result is in GDI order 0x00BBGGRR, blue in the high byte.
  double y = ((yuv >> 16 & 0xFF) - 16.0) * 255.0 / 219.0;
  double u = ((yuv >> 8 & 0xFF) - 128.0) * 255.0 / 224.0;
  double v = ((yuv & 0xFF) - 128.0) * 255.0 / 224.0;
  uint8_t r = Clamp8(y + 1.402 * v);
  uint8_t g = Clamp8(y - 0.344136 * u - 0.714136 * v);
  uint8_t b = Clamp8(y + 1.772 * u);
  return static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | r;
}

}  // namespace

bool GetTraits(const PixelFormat& format, Traits& traits) {
  // Reset first, so a format that fails leaves the empty traits.
  traits = Traits{};
  switch (format.layout) {
    case Layout::Palette4:
      // 4-bit palettes have no library format and bytes stays 0, so callers handle them by hand.
      return format.bitsPerPixel == 4;
    case Layout::Palette8:
      traits.av = AV_PIX_FMT_PAL8;
      traits.pixman = PIXMAN_a8;  // the indexes, for scaling them
      traits.bytes = 1;
      return format.bitsPerPixel == 8;
    case Layout::Yuy2:
    case Layout::Uyvy:
    case Layout::Yvyu:
      traits.av = format.layout == Layout::Yuy2   ? AV_PIX_FMT_YUYV422
                  : format.layout == Layout::Uyvy ? AV_PIX_FMT_UYVY422
                                                  : AV_PIX_FMT_YVYU422;
      traits.bytes = 2;
      return format.bitsPerPixel == 16;
    case Layout::Rgb: {
      const RgbLayout* l = FindRgb(format.bitsPerPixel, format.red, format.green, format.blue);
      if (l == nullptr) return false;
      traits.av = l->av;
      traits.pixman = l->pixman;
      // bits is 8, 16, 24 or 32 from the table, so bytes is 1 to 4.
      traits.bytes = l->bits / 8;
      return true;
    }
    case Layout::Unsupported:
      break;
  }
  return false;
}

// The masks are compared for every layout; From leaves them zero outside Rgb, so they match there.
bool SameFormat(const PixelFormat& a, const PixelFormat& b) {
  return a.layout == b.layout && a.bitsPerPixel == b.bitsPerPixel && a.red == b.red &&
         a.green == b.green && a.blue == b.blue;
}

bool Usable(const Image& image, Traits& traits) {
  // The pitch must hold one unaligned row at the image's width; Palette4 passes because
  // MinimumPitch counts its nibbles.
  return GetTraits(image.format, traits) && image.data != nullptr && image.width > 0 &&
         image.height > 0 && image.pitch >= MinimumPitch(image.format, image.width, 1);
}

}  // namespace pixel_work

using namespace pixel_work;

PixelFormat PixelFormat::From(const ddraw::DDPIXELFORMAT& f) {
  PixelFormat p;
  // FOURCC formats are tested first. YUYV is read as YUY2, and any other code returns Unsupported
  // with 0 bits.
  if ((f.dwFlags & ddraw::DDPF_FOURCC) != 0) {
    uint32_t code = f.dwFourCC;
    if (code == ddraw::MakeFourCC('Y', 'U', 'Y', '2') ||
        code == ddraw::MakeFourCC('Y', 'U', 'Y', 'V')) {
      p.layout = Layout::Yuy2;
    } else if (code == ddraw::MakeFourCC('U', 'Y', 'V', 'Y')) {
      p.layout = Layout::Uyvy;
    } else if (code == ddraw::MakeFourCC('Y', 'V', 'Y', 'U')) {
      p.layout = Layout::Yvyu;
    } else {
      return p;
    }
    p.bitsPerPixel = 16;
    return p;
  }
  if ((f.dwFlags & ddraw::DDPF_PALETTEINDEXED8) != 0) {
    p.layout = Layout::Palette8;
    p.bitsPerPixel = 8;
    return p;
  }
  if ((f.dwFlags & ddraw::DDPF_PALETTEINDEXED4) != 0) {
    p.layout = Layout::Palette4;
    p.bitsPerPixel = 4;
    return p;
  }
  if ((f.dwFlags & ddraw::DDPF_RGB) != 0) {
    int bits = static_cast<int>(f.dwRGBBitCount);
    const RgbLayout* l = FindRgb(bits, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
    // A 15-bit count with 5-5-5 masks is found on the retry as the 16-bit entry.
    if (l == nullptr && bits == 15) l = FindRgb(16, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
    if (l == nullptr) return p;
    p.layout = Layout::Rgb;
    p.bitsPerPixel = l->bits;
    p.red = l->red;
    p.green = l->green;
    p.blue = l->blue;
  }
  return p;
}

int MinimumPitch(const PixelFormat& format, int width, int alignment) {
  Traits traits;
  if (!GetTraits(format, traits) || width <= 0) return 0;
  // For width 5: Palette4 needs 3 bytes, packed YUV 3 pairs of 4 bytes (12), and 24-bit RGB 15
  // bytes.
  int64_t bytes = format.layout == Layout::Palette4 ? (int64_t{width} + 1) / 2
                  : IsYuv(format.layout)            ? (int64_t{width} + 1) / 2 * 4
                                                    : int64_t{width} * traits.bytes;
  // Rounds up to the alignment: 15 bytes aligned to 64 become 64. The 64-bit sum keeps large
  // widths from overflowing, and a result above INT32_MAX becomes 0.
  if (alignment > 1) bytes = (bytes + alignment - 1) / alignment * alignment;
  return bytes > INT32_MAX ? 0 : static_cast<int>(bytes);
}

uint32_t PixelFromColour(const Image& image, uint32_t colour) {
  // The GDI colour carries red in its lowest byte.
  uint32_t r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
  const PixelFormat& f = image.format;
  switch (f.layout) {
    case Layout::Rgb:
      return PackChannel(r, f.red) | PackChannel(g, f.green) | PackChannel(b, f.blue);
    case Layout::Palette4:
    case Layout::Palette8:
      // NearestEntry takes 0x00RRGGBB, hence the swap from GDI order.
      return NearestEntry(image.palette, PaletteSize(f.layout), SwapRedBlue(colour));
    case Layout::Yuy2:
    case Layout::Uyvy:
    case Layout::Yvyu:
      // Gives 0x00YYUUVV, the value ReadPixel returns and Fill writes for YUV.
      return YuvFromRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    case Layout::Unsupported:
      break;
  }
  return 0;
}

uint32_t ColourFromPixel(const Image& image, uint32_t pixel) {
  const PixelFormat& f = image.format;
  switch (f.layout) {
    case Layout::Rgb:
      return UnpackChannel(pixel, f.red) | UnpackChannel(pixel, f.green) << 8 |
             UnpackChannel(pixel, f.blue) << 16;
    case Layout::Palette4:
    case Layout::Palette8:
      // No palette, or an index past its 16 or 256 entries, reads as black.
      if (image.palette == nullptr || pixel >= static_cast<uint32_t>(PaletteSize(f.layout))) {
        return 0;
      }
      // Entries are already 0x00BBGGRR; the top byte is dropped.
      return image.palette[pixel] & 0xFFFFFF;
    case Layout::Yuy2:
    case Layout::Uyvy:
    case Layout::Yvyu:
      return ColourFromYuv(pixel);
    case Layout::Unsupported:
      break;
  }
  return 0;
}

uint32_t ReadPixel(const Image& image, int x, int y) {
  Traits traits;
  if (!Usable(image, traits) || x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
  // The row offset is computed as ptrdiff_t so a large y times pitch cannot overflow int.
  const uint8_t* row = image.data + static_cast<ptrdiff_t>(y) * image.pitch;
  Layout layout = image.format.layout;
  if (layout == Layout::Palette4) return ReadNibble(row, x);
  if (IsYuv(layout)) {
    YuvOffsets o = OffsetsOf(layout);
    // Two pixels share one 4-byte pair and its U and V. x = 5 reads the pair at byte 8 and its
    // second Y.
    const uint8_t* pair = row + (x / 2) * 4;
    return static_cast<uint32_t>(pair[(x & 1) != 0 ? o.y1 : o.y0]) << 16 |
           static_cast<uint32_t>(pair[o.u]) << 8 | pair[o.v];
  }
  // LoadRaw assembles bytes little-endian, matching the masks.
  return LoadRaw(row + x * traits.bytes, traits.bytes);
}

void WritePixel(Image& image, int x, int y, uint32_t value) {
  // Negative coordinates are dropped here; Fill clips the rest and rejects unusable images. A YUV
  // write also sets the U and V that the pair's other pixel shares.
  if (x < 0 || y < 0) return;
  Fill(image, ddraw::RECT{x, y, x + 1, y + 1}, value);
}

}  // namespace adapter
