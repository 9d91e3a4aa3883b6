// The emulated display adapter's pixel work (see pixels.h).
//
// Which library does what:
// - Fills: pixman_fill for 8, 16 and 32 bits a pixel; a plain loop for 24 bits, the packed YUV
//   pairs and 4-bit palettes.
// - One-to-one Blit: row copies for the same format; otherwise a conversion by pixman or
//   libswscale, whichever converts that pair of formats: swscale for everything with packed YUV
//   and for the packed RGB pairs it has fast converters for, pixman for 32 to 16 bits, 5-6-5 to
//   24 or 32 bits, palettes into 16 bits (swscale would go through YUV there) and the 8-bit RGB
//   layouts (swscale lacks 3-3-2 with red highest and dithers what it writes in 8 bits). Where
//   both libraries convert a pair they give the same pixels.
// - Scaling within one RGB format: pixman composite (operator SRC) with a scale transform. No
//   filter: PIXMAN_FILTER_NEAREST; both filters: PIXMAN_FILTER_BILINEAR; one filter:
//   PIXMAN_FILTER_SEPARABLE_CONVOLUTION with a linear kernel in the filtered direction and a
//   one-pixel box (nearest) in the other, both point sampled, so each direction gets exactly what
//   the plain filters give it. Nearest scaling that enlarges vertically lets pixman scale each
//   distinct row once; the rows that nearest sampling takes from the same source row are row
//   copies of it.
// - Nearest scaling between formats: the conversion above at the smaller of the two sizes (at
//   the source's size from YUV, so each pixel keeps its own pair's colour) and pixman's scaling in
//   one format. Nearest sampling picks whole pixels, so the picture is the one a per-pixel
//   conversion would give.
// - Filtered scaling between RGB and palette formats: pixman converts and scales in one
//   composite; swscale is not used for RGB scaling because it scales RGB through 8-bit YUV and
//   dithers 16-bit output, so that even flat colours drift by several steps.
// - Palette images of the same format: the indexes are copied without looking at the palettes,
//   and scaled by pixman as 8-bit images, always nearest (interpolating indexes would mean
//   nothing). A palette source of a conversion is read through its palette (PIXMAN_c8 for
//   pixman, PAL8 for swscale, 4-bit indexes widened to 8 first); a palette destination gets the
//   nearest entry of each colour of a 32-bit RGB picture.
// - Filtered scaling with packed YUV on either side, and same-format YUV scaling: libswscale.
//   No filter: SWS_POINT; both filters: SWS_BILINEAR. One filter: swscale leaves a direction
//   that is not scaled alone whatever the flag, so one pass with SWS_BILINEAR serves when the
//   other direction keeps its size; otherwise two passes, the first scaling only the width with
//   the horizontal filter's flag, the second only the height with the vertical filter's flag,
//   through an 8-bit intermediate (the destination's packed YUV format, or 32-bit RGB).
// - Images pixman cannot take (rows not a multiple of 4 bytes) go through swscale.
// YUV values follow ITU-R BT.601 with video range (Y 16..235), as swscale does by default.
#include "ddraw/pixels.h"

#include <pixman.h>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace adapter {
namespace {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr auto kNoPixman = static_cast<pixman_format_code_t>(0);

// The RGB layouts the adapter holds, with what each library calls them.
struct RgbLayout {
  int bits;
  uint32_t red, green, blue;
  AVPixelFormat av;
  pixman_format_code_t pixman;
};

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

const RgbLayout* FindRgb(int bits, uint32_t red, uint32_t green, uint32_t blue) {
  for (const RgbLayout& l : kRgbLayouts) {
    if (l.bits == bits && l.red == red && l.green == green && l.blue == blue) return &l;
  }
  return nullptr;
}

// What the libraries call a format, and its bytes a pixel (0 for 4 bits).
struct Traits {
  AVPixelFormat av = AV_PIX_FMT_NONE;
  pixman_format_code_t pixman = kNoPixman;
  int bytes = 0;
};

bool IsYuv(Layout layout) {
  return layout == Layout::Yuy2 || layout == Layout::Uyvy || layout == Layout::Yvyu;
}
bool IsPalette(Layout layout) {
  return layout == Layout::Palette4 || layout == Layout::Palette8;
}

bool GetTraits(const PixelFormat& format, Traits& traits) {
  traits = Traits{};
  switch (format.layout) {
    case Layout::Palette4:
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
      traits.bytes = l->bits / 8;
      return true;
    }
    case Layout::Unsupported:
      break;
  }
  return false;
}

bool SameFormat(const PixelFormat& a, const PixelFormat& b) {
  return a.layout == b.layout && a.bitsPerPixel == b.bitsPerPixel && a.red == b.red &&
         a.green == b.green && a.blue == b.blue;
}

bool Usable(const Image& image, Traits& traits) {
  return GetTraits(image.format, traits) && image.data != nullptr && image.width > 0 &&
         image.height > 0 && image.pitch >= MinimumPitch(image.format, image.width, 1);
}

bool PixmanCompatible(const Image& image) {
  return (reinterpret_cast<uintptr_t>(image.data) & 3) == 0 && image.pitch % 4 == 0;
}

// Byte positions of the two Y samples and U, V in a packed pair.
struct YuvOffsets {
  int y0, u, y1, v;
};
YuvOffsets OffsetsOf(Layout layout) {
  switch (layout) {
    case Layout::Uyvy:
      return {1, 0, 3, 2};
    case Layout::Yvyu:
      return {0, 3, 2, 1};
    default:
      return {0, 1, 2, 3};
  }
}

uint32_t LoadRaw(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
void StoreRaw(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t ReadNibble(const uint8_t* row, int x) {
  uint8_t b = row[x / 2];
  return (x & 1) != 0 ? b & 0x0F : b >> 4;
}
void WriteNibble(uint8_t* row, int x, uint8_t v) {
  uint8_t& b = row[x / 2];
  b = (x & 1) != 0 ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                   : static_cast<uint8_t>((b & 0x0F) | (v & 0x0F) << 4);
}

// 0x00BBGGRR <-> 0x00RRGGBB.
uint32_t SwapRedBlue(uint32_t c) {
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

int PaletteSize(Layout layout) {
  return layout == Layout::Palette4 ? 16 : 256;
}

// Nearest entry of a palette (0x00BBGGRR entries) to a colour 0x00RRGGBB; the first of equals.
uint8_t NearestEntry(const uint32_t* palette, int count, uint32_t rgb) {
  if (palette == nullptr) return 0;
  int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  int best = 0;
  int bestDistance = INT32_MAX;
  for (int i = 0; i < count; ++i) {
    uint32_t e = palette[i];
    int dr = static_cast<int>(e & 0xFF) - r, dg = static_cast<int>(e >> 8 & 0xFF) - g,
        db = static_cast<int>(e >> 16 & 0xFF) - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

// Nearest palette entries of many colours, remembering recent answers.
class PaletteMatcher {
 public:
  PaletteMatcher(const uint32_t* palette, int count) : palette_(palette), count_(count) {
    keys_.fill(UINT32_MAX);
  }
  uint8_t Match(uint32_t rgb) {
    rgb &= 0xFFFFFF;
    size_t slot = (rgb * 2654435761u) >> 22;  // 10 bits
    if (keys_[slot] != rgb) {
      keys_[slot] = rgb;
      entries_[slot] = NearestEntry(palette_, count_, rgb);
    }
    return entries_[slot];
  }

 private:
  const uint32_t* palette_;
  int count_;
  std::array<uint32_t, 1024> keys_;
  std::array<uint8_t, 1024> entries_{};
};

// Channel value scaled between 8 bits and a mask's width.
uint32_t PackChannel(uint32_t value8, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  return ((value8 * max + 127) / 255) << shift & mask;
}
uint32_t UnpackChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  return (((pixel & mask) >> shift) * 255 + max / 2) / max;
}

uint8_t Clamp8(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// BT.601, video range: 0x00YYUUVV from R, G, B and back.
uint32_t YuvFromRgb(int r, int g, int b) {
  double y = 16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
  double u = 128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
  double v = 128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
  return static_cast<uint32_t>(Clamp8(y)) << 16 | static_cast<uint32_t>(Clamp8(u)) << 8 | Clamp8(v);
}
uint32_t ColourFromYuv(uint32_t yuv) {
  double y = ((yuv >> 16 & 0xFF) - 16.0) * 255.0 / 219.0;
  double u = ((yuv >> 8 & 0xFF) - 128.0) * 255.0 / 224.0;
  double v = ((yuv & 0xFF) - 128.0) * 255.0 / 224.0;
  uint8_t r = Clamp8(y + 1.402 * v);
  uint8_t g = Clamp8(y - 0.344136 * u - 0.714136 * v);
  uint8_t b = Clamp8(y + 1.772 * u);
  return static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | r;
}

// A reusable, 64-byte aligned scratch buffer (one per role and thread).
class Scratch {
 public:
  ~Scratch() { std::free(data_); }
  uint8_t* Get(size_t size) {
    if (size > size_) {
      std::free(data_);
      size_t rounded = (size + 63) & ~size_t{63};
      data_ = static_cast<uint8_t*>(std::aligned_alloc(64, rounded));
      size_ = data_ != nullptr ? rounded : 0;
    }
    return data_;
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

thread_local Scratch tSourceScratch, tDestScratch, tPassScratch, tStageScratch, tDetachScratch;

int AlignedPitch(int bytes) {
  return (bytes + 63) & ~63;
}

// swscale contexts kept per thread, the least recently used one replaced.
class ContextCache {
 public:
  ~ContextCache() {
    for (Slot& s : slots_) sws_freeContext(s.context);
  }
  SwsContext* Get(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df, int flags) {
    Slot* victim = &slots_[0];
    for (Slot& s : slots_) {
      if (s.context != nullptr && s.sw == sw && s.sh == sh && s.sf == sf && s.dw == dw &&
          s.dh == dh && s.df == df && s.flags == flags) {
        s.used = ++clock_;
        return s.context;
      }
      if (s.used < victim->used) victim = &s;
    }
    sws_freeContext(victim->context);
    *victim = Slot{sw, sh, sf, dw, dh, df, flags, Create(sw, sh, sf, dw, dh, df, flags), ++clock_};
    if (victim->context == nullptr) victim->used = 0;
    return victim->context;
  }

 private:
  // Ordered dithering is what swscale does for 16-bit RGB anyway; asking for it keeps swscale
  // from switching RGB sources to full chroma interpolation, which most of the adapter's RGB
  // layouts lack (swscale would warn and fall back).
  static SwsContext* Create(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df,
                            int flags) {
    SwsContext* context = sws_alloc_context();
    if (context == nullptr) return nullptr;
    if (av_opt_set_int(context, "srcw", sw, 0) < 0 || av_opt_set_int(context, "srch", sh, 0) < 0 ||
        av_opt_set_int(context, "src_format", sf, 0) < 0 ||
        av_opt_set_int(context, "dstw", dw, 0) < 0 || av_opt_set_int(context, "dsth", dh, 0) < 0 ||
        av_opt_set_int(context, "dst_format", df, 0) < 0 ||
        av_opt_set_int(context, "sws_flags", flags, 0) < 0 ||
        av_opt_set(context, "sws_dither", "bayer", 0) < 0 ||
        sws_init_context(context, nullptr, nullptr) < 0) {
      sws_freeContext(context);
      return nullptr;
    }
    return context;
  }
  struct Slot {
    int sw = 0, sh = 0;
    AVPixelFormat sf = AV_PIX_FMT_NONE;
    int dw = 0, dh = 0;
    AVPixelFormat df = AV_PIX_FMT_NONE;
    int flags = 0;
    SwsContext* context = nullptr;
    uint64_t used = 0;
  };
  std::array<Slot, 8> slots_{};
  uint64_t clock_ = 0;
};

thread_local ContextCache tContexts;

// A picture as swscale takes it.
struct SwsPicture {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  uint8_t* data = nullptr;  // the first plane, writable (destinations)
  bool staged = false;      // a 32-bit RGB picture that FinishDestination brings into the image
};

bool Scale(const SwsPicture& in, int sw, int sh, const SwsPicture& out, int dw, int dh, int flags) {
  SwsContext* context = tContexts.Get(sw, sh, in.format, dw, dh, out.format, flags);
  if (context == nullptr) return false;
  uint8_t* dst[4] = {out.data, nullptr, nullptr, nullptr};
  int dstStride[4] = {out.strides[0], 0, 0, 0};
  return sws_scale(context, in.planes, in.strides, 0, sh, dst, dstStride) == dh;
}

// One direction of a blit after clipping: destination pixels [d0, d1) show source [s0, s1).
struct Axis {
  int d0 = 0, d1 = 0;
  double s0 = 0, s1 = 0;
  double scale = 1;  // source pixels a destination pixel
};

bool ClipAxis(int d0, int d1, int s0, int s1, int dLimit, int sLimit, Axis& axis) {
  if (d1 <= d0 || s1 <= s0) return false;
  double scale = static_cast<double>(s1 - s0) / (d1 - d0);
  int lo = std::max(d0, 0), hi = std::min(d1, dLimit);
  if (s0 < 0) lo = std::max(lo, static_cast<int>(std::ceil(d0 + -s0 / scale - 1e-9)));
  if (s1 > sLimit)
    hi = std::min(hi, static_cast<int>(std::floor(d0 + (sLimit - s0) / scale + 1e-9)));
  if (hi <= lo) return false;
  axis.d0 = lo;
  axis.d1 = hi;
  axis.scale = scale;
  axis.s0 = std::clamp(s0 + (lo - d0) * scale, 0.0, static_cast<double>(sLimit));
  axis.s1 = std::clamp(s0 + (hi - d0) * scale, 0.0, static_cast<double>(sLimit));
  return axis.s1 > axis.s0;
}

// The whole source pixels an axis reads.
void SourceSpan(const Axis& axis, int limit, bool pairs, int& i0, int& i1) {
  i0 = static_cast<int>(std::floor(axis.s0 + 1e-6));
  i1 = static_cast<int>(std::ceil(axis.s1 - 1e-6));
  if (pairs) i0 &= ~1;  // swscale starts reading at a pair; an odd end reads the whole pair
  i0 = std::clamp(i0, 0, limit - 1);
  i1 = std::clamp(i1, i0 + 1, limit);
}

pixman_fixed_t ToFixed(double v) {
  return static_cast<pixman_fixed_t>(std::lround(v * 65536.0));
}

// Raw bits as pixman sees them.
struct PixmanPicture {
  pixman_format_code_t format;
  int width, height, pitch;
  uint8_t* data;
  const pixman_indexed_t* palette = nullptr;  // for PIXMAN_c8
};

pixman_image_t* MakePixman(const PixmanPicture& p) {
  pixman_image_t* image = pixman_image_create_bits_no_clear(
      p.format, p.width, p.height, reinterpret_cast<uint32_t*>(p.data), p.pitch);
  if (image != nullptr && p.palette != nullptr) pixman_image_set_indexed(image, p.palette);
  return image;
}

// Scales the source region starting at (sx0, sy0) by (scaleX, scaleY) source pixels a
// destination pixel into the destination rectangle (dx, dy, dw, dh); same format on both sides.
bool PixmanStretch(const PixmanPicture& src, const PixmanPicture& dst, int dx, int dy, int dw,
                   int dh, double sx0, double sy0, double scaleX, double scaleY,
                   ScaleFilter filter) {
  pixman_image_t* s = MakePixman(src);
  pixman_image_t* d = MakePixman(dst);
  bool ok = s != nullptr && d != nullptr;
  if (ok) {
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    pixman_transform_t t;
    bool nearest = !filter.horizontal && !filter.vertical;
    if (nearest && scaleY < 1.0) {
      // Each distinct row once through pixman (scaled across only), repeats copied.
      pixman_transform_init_identity(&t);
      t.matrix[0][0] = ToFixed(scaleX);
      t.matrix[0][2] = ToFixed(sx0);
      ok = pixman_image_set_transform(s, &t) &&
           pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
      int bytes = PIXMAN_FORMAT_BPP(dst.format) / 8;
      int previous = -1;
      for (int j = 0; ok && j < dh; ++j) {
        // The sample point's row as pixman's nearest filter takes it: floor(v - 1/65536).
        int64_t v = std::llround((sy0 + (j + 0.5) * scaleY) * 65536.0);
        int row = std::clamp(static_cast<int>((v - 1) >> 16), 0, src.height - 1);
        uint8_t* line = dst.data + static_cast<ptrdiff_t>(dy + j) * dst.pitch + dx * bytes;
        if (row == previous) {
          std::memcpy(line, line - dst.pitch, static_cast<size_t>(dw) * bytes);
        } else {
          pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, row, 0, 0, dx, dy + j, dw, 1);
          previous = row;
        }
      }
    } else {
      pixman_transform_init_identity(&t);
      t.matrix[0][0] = ToFixed(scaleX);
      t.matrix[0][2] = ToFixed(sx0);
      t.matrix[1][1] = ToFixed(scaleY);
      t.matrix[1][2] = ToFixed(sy0);
      ok = pixman_image_set_transform(s, &t);
      if (ok && filter.horizontal && filter.vertical) {
        ok = pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      } else if (ok && (filter.horizontal || filter.vertical)) {
        auto kernel = [](bool on) { return on ? PIXMAN_KERNEL_LINEAR : PIXMAN_KERNEL_BOX; };
        int count = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &count, ToFixed(scaleX), ToFixed(scaleY), kernel(filter.horizontal),
            kernel(filter.vertical), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
            filter.horizontal ? 8 : 0, filter.vertical ? 8 : 0);
        ok = params != nullptr &&
             pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
        std::free(params);
      } else if (ok) {
        ok = pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
      }
      if (ok) pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, dx, dy, dw, dh);
    }
  }
  if (s != nullptr) pixman_image_unref(s);
  if (d != nullptr) pixman_image_unref(d);
  return ok;
}

// Converts a region between two pixman formats without scaling.
bool PixmanConvert(const PixmanPicture& src, int sx, int sy, const PixmanPicture& dst, int dx,
                   int dy, int w, int h) {
  pixman_image_t* s = MakePixman(src);
  pixman_image_t* d = MakePixman(dst);
  bool ok = s != nullptr && d != nullptr;
  if (ok) pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, sx, sy, 0, 0, dx, dy, w, h);
  if (s != nullptr) pixman_image_unref(s);
  if (d != nullptr) pixman_image_unref(d);
  return ok;
}

PixmanPicture PixmanOf(const Image& image, pixman_format_code_t format) {
  return {format, image.width, image.height, image.pitch, image.data};
}

// An image's palette as pixman reads 8-bit indexes (opaque 0xAARRGGBB entries).
const pixman_indexed_t* PixmanPalette(const Image& image) {
  thread_local pixman_indexed_t indexed;
  indexed.color = 1;
  std::fill(std::begin(indexed.rgba), std::end(indexed.rgba), 0xFF000000u);
  if (image.palette != nullptr) {
    int count = PaletteSize(image.format.layout);
    for (int i = 0; i < count; ++i) indexed.rgba[i] = 0xFF000000u | SwapRedBlue(image.palette[i]);
  }
  return &indexed;
}

// Writes a 32-bit RGB picture (0x00RRGGBB) into a palette image as nearest entries.
void WriteIndexes(Image& dst, int x0, int y0, int w, int h, const uint8_t* rgb, int pitch) {
  PaletteMatcher matcher(dst.palette, PaletteSize(dst.format.layout));
  for (int y = 0; y < h; ++y) {
    const uint8_t* from = rgb + static_cast<ptrdiff_t>(y) * pitch;
    uint8_t* row = dst.data + static_cast<ptrdiff_t>(y0 + y) * dst.pitch;
    for (int x = 0; x < w; ++x) {
      uint8_t index = matcher.Match(LoadRaw(from + 4 * x, 4));
      if (dst.format.layout == Layout::Palette8) {
        row[x0 + x] = index;
      } else {
        WriteNibble(row, x0 + x, index);
      }
    }
  }
}

// Copies the indexes of a palette image's region into an 8-bit picture.
void ExpandIndexes(const Image& src, int x0, int y0, int w, int h, uint8_t* to, int pitch) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src.data + static_cast<ptrdiff_t>(y0 + y) * src.pitch;
    uint8_t* out = to + static_cast<ptrdiff_t>(y) * pitch;
    if (src.format.layout == Layout::Palette8) {
      std::memcpy(out, row + x0, w);
    } else {
      for (int x = 0; x < w; ++x) out[x] = ReadNibble(row, x0 + x);
    }
  }
}

// Copies an image's palette into a 256-entry table as swscale reads it (0xAARRGGBB).
void SwsPalette(const Image& image, uint32_t* table) {
  std::fill(table, table + 256, 0xFF000000u);
  if (image.palette == nullptr) return;
  int count = PaletteSize(image.format.layout);
  for (int i = 0; i < count; ++i) table[i] = 0xFF000000u | SwapRedBlue(image.palette[i]);
}

// The source region [x0, x0 + w) x [y0, y0 + h) as swscale reads it.
bool PrepareSource(const Image& src, const Traits& traits, int x0, int y0, int w, int h,
                   SwsPicture& in) {
  Layout layout = src.format.layout;
  if (IsPalette(layout)) {
    int pitch = AlignedPitch(w);
    uint8_t* buffer = tSourceScratch.Get(static_cast<size_t>(pitch) * h + 1024);
    if (buffer == nullptr) return false;
    auto* table = reinterpret_cast<uint32_t*>(buffer);
    SwsPalette(src, table);
    if (layout == Layout::Palette8) {
      in.planes[0] = src.data + static_cast<ptrdiff_t>(y0) * src.pitch + x0;
      in.strides[0] = src.pitch;
    } else {
      ExpandIndexes(src, x0, y0, w, h, buffer + 1024, pitch);
      in.planes[0] = buffer + 1024;
      in.strides[0] = pitch;
    }
    in.planes[1] = buffer;
    in.strides[1] = 4;
    in.format = AV_PIX_FMT_PAL8;
    return true;
  }
  if (traits.av != AV_PIX_FMT_NONE) {
    in.format = traits.av;
    in.planes[0] = src.data + static_cast<ptrdiff_t>(y0) * src.pitch + x0 * traits.bytes;
    in.strides[0] = src.pitch;
    return true;
  }
  // A layout only pixman knows: to 32-bit RGB first.
  if (!PixmanCompatible(src)) return false;
  int pitch = AlignedPitch(w * 4);
  uint8_t* buffer = tSourceScratch.Get(static_cast<size_t>(pitch) * h);
  if (buffer == nullptr) return false;
  if (!PixmanConvert(PixmanOf(src, traits.pixman), x0, y0, {PIXMAN_x8r8g8b8, w, h, pitch, buffer},
                     0, 0, w, h)) {
    return false;
  }
  in.format = AV_PIX_FMT_BGR0;
  in.planes[0] = buffer;
  in.strides[0] = pitch;
  return true;
}

// Where swscale writes the destination region: the image itself, or a 32-bit RGB picture that
// FinishDestination then brings into the image.
bool PrepareDestination(Image& dst, const Traits& traits, int x0, int y0, int w, int h,
                        SwsPicture& out) {
  if (!IsPalette(dst.format.layout) && traits.av != AV_PIX_FMT_NONE) {
    out.format = traits.av;
    out.data = dst.data + static_cast<ptrdiff_t>(y0) * dst.pitch + x0 * traits.bytes;
    out.strides[0] = dst.pitch;
    return true;
  }
  if (!IsPalette(dst.format.layout) && !PixmanCompatible(dst)) return false;
  int pitch = AlignedPitch(w * 4);
  out.data = tDestScratch.Get(static_cast<size_t>(pitch) * h);
  if (out.data == nullptr) return false;
  out.staged = true;
  out.format = AV_PIX_FMT_BGR0;
  out.strides[0] = pitch;
  return true;
}

bool FinishDestination(Image& dst, const Traits& traits, int x0, int y0, int w, int h,
                       const SwsPicture& out) {
  if (!out.staged) return true;  // written in place
  if (!IsPalette(dst.format.layout)) {
    return PixmanConvert({PIXMAN_x8r8g8b8, w, h, out.strides[0], out.data}, 0, 0,
                         PixmanOf(dst, traits.pixman), x0, y0, w, h);
  }
  WriteIndexes(dst, x0, y0, w, h, out.data, out.strides[0]);
  return true;
}

// Scales with swscale, the filters as described at the top of this file.
bool SwsStretch(const SwsPicture& in, int sw, int sh, const SwsPicture& out, int dw, int dh,
                ScaleFilter filter) {
  bool h = filter.horizontal && sw != dw;
  bool v = filter.vertical && sh != dh;
  if (h == v || (h && sh == dh) || (v && sw == dw)) {
    return Scale(in, sw, sh, out, dw, dh, h || v ? SWS_BILINEAR : SWS_POINT);
  }
  SwsPicture pass;
  bool yuv = out.format == AV_PIX_FMT_YUYV422 || out.format == AV_PIX_FMT_UYVY422 ||
             out.format == AV_PIX_FMT_YVYU422;
  pass.format = yuv ? out.format : AV_PIX_FMT_BGR0;
  pass.strides[0] = AlignedPitch(dw * (yuv ? 2 : 4));
  pass.data = tPassScratch.Get(static_cast<size_t>(pass.strides[0]) * sh);
  if (pass.data == nullptr) return false;
  pass.planes[0] = pass.data;
  return Scale(in, sw, sh, pass, dw, sh, h ? SWS_BILINEAR : SWS_POINT) &&
         Scale(pass, dw, sh, out, dw, dh, v ? SWS_BILINEAR : SWS_POINT);
}

bool Overlap(const Image& a, const Image& b) {
  const uint8_t* a0 = a.data;
  const uint8_t* a1 = a.data + static_cast<ptrdiff_t>(a.pitch) * a.height;
  const uint8_t* b0 = b.data;
  const uint8_t* b1 = b.data + static_cast<ptrdiff_t>(b.pitch) * b.height;
  return a0 < b1 && b0 < a1;
}

// Index images of one palette format: copied, or scaled by pixman (nearest) as 8-bit images.
bool PaletteBlit(Image& dst, const Image& src, const Axis& ax, const Axis& ay, bool unscaled) {
  int dw = ax.d1 - ax.d0, dh = ay.d1 - ay.d0;
  if (src.format.layout == Layout::Palette8 && unscaled) {
    int sx = static_cast<int>(ax.s0), sy = static_cast<int>(ay.s0);
    for (int y = 0; y < dh; ++y) {
      std::memmove(dst.data + static_cast<ptrdiff_t>(ay.d0 + y) * dst.pitch + ax.d0,
                   src.data + static_cast<ptrdiff_t>(sy + y) * src.pitch + sx, dw);
    }
    return true;
  }
  int sx0, sx1, sy0, sy1;
  SourceSpan(ax, src.width, false, sx0, sx1);
  SourceSpan(ay, src.height, false, sy0, sy1);
  int sw = sx1 - sx0, sh = sy1 - sy0;
  int sPitch = AlignedPitch(sw), dPitch = AlignedPitch(dw);
  uint8_t* from = tSourceScratch.Get(static_cast<size_t>(sPitch) * sh);
  uint8_t* to = tDestScratch.Get(static_cast<size_t>(dPitch) * dh);
  if (from == nullptr || to == nullptr) return false;
  ExpandIndexes(src, sx0, sy0, sw, sh, from, sPitch);
  if (unscaled) {
    for (int y = 0; y < dh; ++y) std::memcpy(to + y * dPitch, from + y * sPitch, dw);
  } else if (!PixmanStretch({PIXMAN_a8, sw, sh, sPitch, from}, {PIXMAN_a8, dw, dh, dPitch, to}, 0,
                            0, dw, dh, ax.s0 - sx0, ay.s0 - sy0, ax.scale, ay.scale, {})) {
    return false;
  }
  for (int y = 0; y < dh; ++y) {
    uint8_t* row = dst.data + static_cast<ptrdiff_t>(ay.d0 + y) * dst.pitch;
    for (int x = 0; x < dw; ++x) {
      if (dst.format.layout == Layout::Palette8) {
        row[ax.d0 + x] = to[y * dPitch + x];
      } else {
        WriteNibble(row, ax.d0 + x, to[y * dPitch + x]);
      }
    }
  }
  return true;
}

// Between RGB and palette formats: pixman converts (and scales) directly. A palette source is
// read as 8-bit indexes through its palette; a palette destination gets the nearest entries of
// a 32-bit RGB picture.
bool PixmanBlit(Image& dst, const Traits& dt, const Image& src, const Traits& st, const Axis& ax,
                const Axis& ay, bool unscaled, ScaleFilter filter) {
  int dw = ax.d1 - ax.d0, dh = ay.d1 - ay.d0;
  PixmanPicture from{}, to{};
  int offsetX = 0, offsetY = 0;  // of the source picture in the source image
  if (!IsPalette(src.format.layout)) {
    if (!PixmanCompatible(src)) return false;
    from = PixmanOf(src, st.pixman);
  } else if (src.format.layout == Layout::Palette8 && PixmanCompatible(src)) {
    from = PixmanOf(src, PIXMAN_c8);
    from.palette = PixmanPalette(src);
  } else {
    int x1, y1;
    SourceSpan(ax, src.width, false, offsetX, x1);
    SourceSpan(ay, src.height, false, offsetY, y1);
    int pitch = AlignedPitch(x1 - offsetX);
    uint8_t* buffer = tSourceScratch.Get(static_cast<size_t>(pitch) * (y1 - offsetY));
    if (buffer == nullptr) return false;
    ExpandIndexes(src, offsetX, offsetY, x1 - offsetX, y1 - offsetY, buffer, pitch);
    from = {PIXMAN_c8, x1 - offsetX, y1 - offsetY, pitch, buffer, PixmanPalette(src)};
  }
  int dx = ax.d0, dy = ay.d0;
  if (!IsPalette(dst.format.layout)) {
    if (!PixmanCompatible(dst)) return false;
    to = PixmanOf(dst, dt.pixman);
  } else {
    int pitch = AlignedPitch(dw * 4);
    uint8_t* buffer = tDestScratch.Get(static_cast<size_t>(pitch) * dh);
    if (buffer == nullptr) return false;
    to = {PIXMAN_x8r8g8b8, dw, dh, pitch, buffer};
    dx = dy = 0;
  }
  bool ok = unscaled ? PixmanConvert(from, static_cast<int>(ax.s0) - offsetX,
                                     static_cast<int>(ay.s0) - offsetY, to, dx, dy, dw, dh)
                     : PixmanStretch(from, to, dx, dy, dw, dh, ax.s0 - offsetX, ay.s0 - offsetY,
                                     ax.scale, ay.scale, filter);
  if (ok && IsPalette(dst.format.layout))
    WriteIndexes(dst, ax.d0, ay.d0, dw, dh, to.data, to.pitch);
  return ok;
}

// Packed YUV rectangles cover whole pairs: the left edge is rounded down, the right edge up,
// but not beyond an odd width's last pixel (its pair ends in padding).
void RoundToPairs(ddraw::RECT& r, int width) {
  r.left &= ~1;
  if ((r.right & 1) != 0 && r.right < width) ++r.right;
}

// Through swscale, the filters as described at the top of this file.
bool SwsBlit(Image& dst, const Traits& dt, const Image& src, const Traits& st, const Axis& ax,
             const Axis& ay, bool unscaled, ScaleFilter filter) {
  bool sYuv = IsYuv(src.format.layout), dYuv = IsYuv(dst.format.layout);
  int dw = ax.d1 - ax.d0, dh = ay.d1 - ay.d0;
  int sx0, sx1, sy0, sy1;
  SourceSpan(ax, src.width, sYuv, sx0, sx1);
  SourceSpan(ay, src.height, false, sy0, sy1);
  if (unscaled) {  // keep one to one: the spans were whole pixels already
    sx1 = std::min(sx0 + dw, src.width);
    sy1 = std::min(sy0 + dh, src.height);
  }
  SwsPicture in, out;
  if (!PrepareSource(src, st, sx0, sy0, sx1 - sx0, sy1 - sy0, in) ||
      !PrepareDestination(dst, dt, ax.d0, ay.d0, dw, dh, out)) {
    return false;
  }
  int sw = sx1 - sx0, sh = sy1 - sy0;
  if (sYuv && !dYuv && unscaled && (sw & 1) != 0) {
    // An odd RGB width makes swscale interpolate chroma between pairs; convert the whole last
    // pair (its padding pixel included) and keep the pixels asked for.
    int bytes = out.staged ? 4 : dt.bytes;
    SwsPicture wide;
    wide.format = out.format;
    wide.strides[0] = AlignedPitch((dw + 1) * bytes);
    wide.data = tPassScratch.Get(static_cast<size_t>(wide.strides[0]) * dh);
    if (wide.data == nullptr || !Scale(in, sw + 1, sh, wide, dw + 1, dh, SWS_POINT)) return false;
    for (int y = 0; y < dh; ++y) {
      std::memcpy(out.data + static_cast<ptrdiff_t>(y) * out.strides[0],
                  wide.data + static_cast<ptrdiff_t>(y) * wide.strides[0],
                  static_cast<size_t>(dw) * bytes);
    }
    return FinishDestination(dst, dt, ax.d0, ay.d0, dw, dh, out);
  }
  return SwsStretch(in, sw, sh, out, dw, dh, filter) &&
         FinishDestination(dst, dt, ax.d0, ay.d0, dw, dh, out);
}

// Whether pixman rather than swscale converts a pair of RGB or palette formats without scaling.
// Where both can, they give the same pixels, and the choice is by speed: pixman has fast paths
// from 32 to 16 bits and from 5-6-5 to 24 and 32 bits, swscale converts the other packed RGB
// pairs fastest. swscale reads palettes into 16 bits through YUV, so pixman does that too.
bool PixmanConverts(const Image& src, const Traits& st, const Image& dst, const Traits& dt) {
  bool sPalette = IsPalette(src.format.layout), dPalette = IsPalette(dst.format.layout);
  if ((!sPalette && st.av == AV_PIX_FMT_NONE) || (!dPalette && dt.av == AV_PIX_FMT_NONE)) {
    return true;  // 8-bit RGB
  }
  if (sPalette) return dPalette || dt.bytes == 2;
  if (dPalette) return true;
  bool from565 = st.pixman == PIXMAN_r5g6b5 || st.pixman == PIXMAN_b5g6r5;
  return (st.bytes == 4 && dt.bytes == 2) || (from565 && dt.bytes >= 3);
}

// One to one, converting as needed.
bool ConvertUnscaled(Image& dst, const Traits& dt, const Image& src, const Traits& st,
                     const Axis& ax, const Axis& ay) {
  int dw = ax.d1 - ax.d0, dh = ay.d1 - ay.d0;
  if (SameFormat(src.format, dst.format)) {
    if (IsPalette(src.format.layout)) return PaletteBlit(dst, src, ax, ay, true);
    int sx = static_cast<int>(ax.s0), sy = static_cast<int>(ay.s0);
    bool pairs = IsYuv(dst.format.layout);
    size_t bytes = static_cast<size_t>(pairs ? (dw + 1) & ~1 : dw) * dt.bytes;  // whole pairs
    for (int y = 0; y < dh; ++y) {
      std::memcpy(dst.data + static_cast<ptrdiff_t>(ay.d0 + y) * dst.pitch + ax.d0 * dt.bytes,
                  src.data + static_cast<ptrdiff_t>(sy + y) * src.pitch + sx * st.bytes, bytes);
    }
    return true;
  }
  if (!IsYuv(src.format.layout) && !IsYuv(dst.format.layout) && PixmanConverts(src, st, dst, dt) &&
      PixmanBlit(dst, dt, src, st, ax, ay, true, {})) {
    return true;
  }
  return SwsBlit(dst, dt, src, st, ax, ay, true, {});
}

// A picture in a format, held in the staging scratch buffer.
bool StagingImage(const PixelFormat& format, const uint32_t* palette, int width, int height,
                  Image& image) {
  image.format = format;
  image.palette = palette;
  image.width = width;
  image.height = height;
  image.pitch = AlignedPitch(MinimumPitch(format, width, 1));
  image.data = tStageScratch.Get(static_cast<size_t>(image.pitch) * height);
  return image.data != nullptr;
}

// Nearest scaling between formats: converted at the smaller of the two sizes, scaled by pixman
// in one format. Nearest sampling picks whole pixels, so this is the same picture as converting
// every destination pixel, at a fraction of the work. False when the formats do not allow it.
bool NearestConvertAndStretch(Image& dst, const Traits& dt, const Image& src, const Traits& st,
                              const Axis& ax, const Axis& ay) {
  bool sYuv = IsYuv(src.format.layout), dYuv = IsYuv(dst.format.layout);
  int dw = ax.d1 - ax.d0, dh = ay.d1 - ay.d0;
  int sx0, sx1, sy0, sy1;
  SourceSpan(ax, src.width, sYuv, sx0, sx1);
  SourceSpan(ay, src.height, false, sy0, sy1);
  int sw = sx1 - sx0, sh = sy1 - sy0;
  Image stage;
  if (sYuv || static_cast<int64_t>(sw) * sh <= static_cast<int64_t>(dw) * dh) {
    // Enlarging, or from YUV (each pixel with its own pair's colour, as nearest sampling asks):
    // convert the source pixels into the destination's format, then scale.
    if (dYuv || IsPalette(dst.format.layout) || !PixmanCompatible(dst) ||
        !StagingImage(dst.format, dst.palette, sw, sh, stage) ||
        !ConvertUnscaled(stage, dt, src, st, Axis{0, sw, double(sx0), double(sx1)},
                         Axis{0, sh, double(sy0), double(sy1)})) {
      return false;
    }
    return PixmanStretch(PixmanOf(stage, dt.pixman), PixmanOf(dst, dt.pixman), ax.d0, ay.d0, dw, dh,
                         ax.s0 - sx0, ay.s0 - sy0, ax.scale, ay.scale, {});
  }
  // Shrinking: scale in the source's format, then convert the destination pixels.
  if (sYuv || IsPalette(src.format.layout) || !PixmanCompatible(src) ||
      !StagingImage(src.format, src.palette, dw, dh, stage) ||
      !PixmanStretch(PixmanOf(src, st.pixman), PixmanOf(stage, st.pixman), 0, 0, dw, dh, ax.s0,
                     ay.s0, ax.scale, ay.scale, {})) {
    return false;
  }
  return ConvertUnscaled(dst, dt, stage, st, Axis{ax.d0, ax.d1, 0, double(dw)},
                         Axis{ay.d0, ay.d1, 0, double(dh)});
}

}  // namespace

PixelFormat PixelFormat::From(const ddraw::DDPIXELFORMAT& f) {
  PixelFormat p;
  if ((f.dwFlags & ddraw::DDPF_FOURCC) != 0) {
    uint32_t code = f.dwFourCC;
    if (code == MakeFourCC('Y', 'U', 'Y', '2') || code == MakeFourCC('Y', 'U', 'Y', 'V')) {
      p.layout = Layout::Yuy2;
    } else if (code == MakeFourCC('U', 'Y', 'V', 'Y')) {
      p.layout = Layout::Uyvy;
    } else if (code == MakeFourCC('Y', 'V', 'Y', 'U')) {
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
  int64_t bytes = format.layout == Layout::Palette4 ? (int64_t{width} + 1) / 2
                  : IsYuv(format.layout)            ? (int64_t{width} + 1) / 2 * 4
                                                    : int64_t{width} * traits.bytes;
  if (alignment > 1) bytes = (bytes + alignment - 1) / alignment * alignment;
  return bytes > INT32_MAX ? 0 : static_cast<int>(bytes);
}

bool Fill(Image& image, const ddraw::RECT& rect, uint32_t value) {
  Traits traits;
  if (!Usable(image, traits)) return false;
  int x0 = std::max<int>(rect.left, 0), x1 = std::min<int>(rect.right, image.width);
  int y0 = std::max<int>(rect.top, 0), y1 = std::min<int>(rect.bottom, image.height);
  if (x1 <= x0 || y1 <= y0) return false;
  Layout layout = image.format.layout;
  if (layout == Layout::Palette4) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* row = image.data + static_cast<ptrdiff_t>(y) * image.pitch;
      for (int x = x0; x < x1; ++x) WriteNibble(row, x, static_cast<uint8_t>(value));
    }
    return true;
  }
  if (IsYuv(layout)) {
    YuvOffsets o = OffsetsOf(layout);
    auto Y = static_cast<uint8_t>(value >> 16), U = static_cast<uint8_t>(value >> 8),
         V = static_cast<uint8_t>(value);
    for (int y = y0; y < y1; ++y) {
      uint8_t* row = image.data + static_cast<ptrdiff_t>(y) * image.pitch;
      for (int x = x0; x < x1; ++x) {
        uint8_t* pair = row + (x / 2) * 4;
        pair[(x & 1) != 0 ? o.y1 : o.y0] = Y;
        pair[o.u] = U;
        pair[o.v] = V;
      }
    }
    return true;
  }
  int bits = traits.bytes * 8;
  uint32_t raw = bits == 32 ? value : value & ((1u << bits) - 1);
  if (bits != 24 && PixmanCompatible(image) &&
      pixman_fill(reinterpret_cast<uint32_t*>(image.data), image.pitch / 4, bits, x0, y0, x1 - x0,
                  y1 - y0, raw)) {
    return true;
  }
  uint8_t* first = image.data + static_cast<ptrdiff_t>(y0) * image.pitch + x0 * traits.bytes;
  for (int x = 0; x < x1 - x0; ++x) StoreRaw(first + x * traits.bytes, traits.bytes, raw);
  for (int y = y0 + 1; y < y1; ++y) {
    std::memcpy(first + static_cast<ptrdiff_t>(y - y0) * image.pitch, first,
                static_cast<size_t>(x1 - x0) * traits.bytes);
  }
  return true;
}

bool Blit(Image& destination, const ddraw::RECT& destRect, const Image& source,
          const ddraw::RECT& sourceRect, ScaleFilter filter) {
  Traits dt, st;
  if (!Usable(destination, dt) || !Usable(source, st)) return false;
  ddraw::RECT d = destRect, s = sourceRect;
  bool dYuv = IsYuv(destination.format.layout), sYuv = IsYuv(source.format.layout);
  if (dYuv) RoundToPairs(d, destination.width);
  if (sYuv) RoundToPairs(s, source.width);
  Axis ax, ay;
  if (!ClipAxis(d.left, d.right, s.left, s.right, destination.width, source.width, ax) ||
      !ClipAxis(d.top, d.bottom, s.top, s.bottom, destination.height, source.height, ay)) {
    return false;
  }
  if (dYuv && (ax.d0 & 1) != 0) {  // clipping met a source edge inside a pair
    ax.d0 -= 1;
    ax.s0 = std::max(0.0, ax.s0 - ax.scale);
  }
  bool unscaled = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;

  // A source sharing memory with the destination is read from a copy of its rows.
  Image src = source;
  if (Overlap(source, destination)) {
    int y0, y1;
    SourceSpan(ay, source.height, false, y0, y1);
    size_t size = static_cast<size_t>(source.pitch) * (y1 - y0);
    uint8_t* copy = tDetachScratch.Get(size);
    if (copy == nullptr) return false;
    std::memcpy(copy, source.data + static_cast<ptrdiff_t>(y0) * source.pitch, size);
    src.data = copy;
    src.height = y1 - y0;
    ay.s0 -= y0;
    ay.s1 -= y0;
  }

  if (unscaled) return ConvertUnscaled(destination, dt, src, st, ax, ay);
  bool nearest = !filter.horizontal && !filter.vertical;
  if (SameFormat(src.format, destination.format)) {
    if (IsPalette(src.format.layout)) return PaletteBlit(destination, src, ax, ay, false);
    if (!dYuv && PixmanCompatible(src) && PixmanCompatible(destination)) {
      return PixmanStretch(PixmanOf(src, st.pixman), PixmanOf(destination, dt.pixman), ax.d0, ay.d0,
                           ax.d1 - ax.d0, ay.d1 - ay.d0, ax.s0, ay.s0, ax.scale, ay.scale, filter);
    }
  } else if (nearest && NearestConvertAndStretch(destination, dt, src, st, ax, ay)) {
    return true;
  }
  if (!sYuv && !dYuv && PixmanBlit(destination, dt, src, st, ax, ay, false, filter)) return true;
  return SwsBlit(destination, dt, src, st, ax, ay, false, filter);
}

uint32_t PixelFromColour(const Image& image, uint32_t colour) {
  uint32_t r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
  const PixelFormat& f = image.format;
  switch (f.layout) {
    case Layout::Rgb:
      return PackChannel(r, f.red) | PackChannel(g, f.green) | PackChannel(b, f.blue);
    case Layout::Palette4:
    case Layout::Palette8:
      return NearestEntry(image.palette, PaletteSize(f.layout), SwapRedBlue(colour));
    case Layout::Yuy2:
    case Layout::Uyvy:
    case Layout::Yvyu:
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
      if (image.palette == nullptr || pixel >= static_cast<uint32_t>(PaletteSize(f.layout))) {
        return 0;
      }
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
  const uint8_t* row = image.data + static_cast<ptrdiff_t>(y) * image.pitch;
  Layout layout = image.format.layout;
  if (layout == Layout::Palette4) return ReadNibble(row, x);
  if (IsYuv(layout)) {
    YuvOffsets o = OffsetsOf(layout);
    const uint8_t* pair = row + (x / 2) * 4;
    return static_cast<uint32_t>(pair[(x & 1) != 0 ? o.y1 : o.y0]) << 16 |
           static_cast<uint32_t>(pair[o.u]) << 8 | pair[o.v];
  }
  return LoadRaw(row + x * traits.bytes, traits.bytes);
}

void WritePixel(Image& image, int x, int y, uint32_t value) {
  if (x < 0 || y < 0) return;
  Fill(image, ddraw::RECT{x, y, x + 1, y + 1}, value);
}

std::vector<uint32_t> ToRgb32(const Image& image, const ddraw::RECT& rect) {
  Traits traits;
  if (!Usable(image, traits)) return {};
  int x0 = std::max<int>(rect.left, 0), x1 = std::min<int>(rect.right, image.width);
  int y0 = std::max<int>(rect.top, 0), y1 = std::min<int>(rect.bottom, image.height);
  if (x1 <= x0 || y1 <= y0) return {};
  // Whole pairs of packed YUV are converted, then cut to the rectangle.
  int px0 = x0, px1 = x1;
  if (IsYuv(image.format.layout)) {
    px0 &= ~1;
    px1 = std::min((px1 + 1) & ~1, image.width);
  }
  int w = px1 - px0, h = y1 - y0;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  Image rgb;
  rgb.format.layout = Layout::Rgb;
  rgb.format.bitsPerPixel = 32;
  rgb.format.red = 0xFF0000;
  rgb.format.green = 0xFF00;
  rgb.format.blue = 0xFF;
  rgb.width = w;
  rgb.height = h;
  rgb.pitch = w * 4;
  rgb.data = reinterpret_cast<uint8_t*>(pixels.data());
  if (!Blit(rgb, ddraw::RECT{0, 0, w, h}, image, ddraw::RECT{px0, y0, px1, y1}, {})) return {};
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  if (px0 == x0 && px1 == x1) return pixels;
  std::vector<uint32_t> cut;
  cut.reserve(static_cast<size_t>(x1 - x0) * h);
  for (int y = 0; y < h; ++y) {
    auto row = pixels.begin() + static_cast<ptrdiff_t>(y) * w + (x0 - px0);
    cut.insert(cut.end(), row, row + (x1 - x0));
  }
  return cut;
}

}  // namespace adapter
