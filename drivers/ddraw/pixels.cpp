// The emulated display adapter's fills and blits (see pixels.h): which library does which work.
//
// - Fills: pixman_fill for 8, 16 and 32 bits a pixel; a plain loop for 24 bits, the packed YUV
//   pairs and 4-bit palettes.
// - One-to-one Blit: row copies for the same format; otherwise a conversion by pixman or
//   libswscale, whichever converts that pair of formats: swscale for everything with packed YUV
//   and for the packed RGB pairs it has fast converters for, pixman for 32 to 16 bits, 5-6-5 to
//   24 or 32 bits, palettes into 16 bits (swscale would go through YUV there) and the 8-bit RGB
//   layouts (swscale lacks 3-3-2 with red highest and dithers what it writes in 8 bits). Where
//   both libraries convert a pair they give the same pixels.
// - Scaling within one RGB format: pixman, with the filters pixels_pixman.cpp describes.
// - Nearest scaling between formats: the conversion above at the smaller of the two sizes (at
//   the source's size from YUV, so each pixel keeps its own pair's colour) and pixman's scaling in
//   one format. Nearest sampling picks whole pixels, so the picture is the one a per-pixel
//   conversion would give.
// - Filtered scaling between RGB and palette formats: pixman converts and scales in one
//   composite; swscale is not used for RGB scaling because it scales RGB through 8-bit YUV and
//   dithers 16-bit output, so that even flat colours drift by several steps.
// - Palette images of the same format: their indexes, as palette_index.cpp handles them.
// - Filtered scaling with packed YUV on either side, and same-format YUV scaling: libswscale,
//   with the filters pixels_swscale.cpp describes.
// - Images pixman cannot take (rows not a multiple of 4 bytes) go through swscale.
#include "ddraw/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ddraw/pixels_internal.h"

namespace adapter {
namespace pixel_work {

thread_local Scratch tSourceScratch, tDestScratch, tPassScratch, tStageScratch, tDetachScratch;

void SourceSpan(const Axis& axis, int limit, bool pairs, int& i0, int& i1) {
  i0 = static_cast<int>(std::floor(axis.s0 + 1e-6));
  i1 = static_cast<int>(std::ceil(axis.s1 - 1e-6));
  if (pairs) i0 &= ~1;  // swscale starts reading at a pair; an odd end reads the whole pair
  i0 = std::clamp(i0, 0, limit - 1);
  i1 = std::clamp(i1, i0 + 1, limit);
}

namespace {

// Clips one direction of a blit to both images, keeping the scale; false when nothing is left.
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

bool Overlap(const Image& a, const Image& b) {
  const uint8_t* a0 = a.data;
  const uint8_t* a1 = a.data + static_cast<ptrdiff_t>(a.pitch) * a.height;
  const uint8_t* b0 = b.data;
  const uint8_t* b1 = b.data + static_cast<ptrdiff_t>(b.pitch) * b.height;
  return a0 < b1 && b0 < a1;
}

// Packed YUV rectangles cover whole pairs: the left edge is rounded down, the right edge up,
// but not beyond an odd width's last pixel (its pair ends in padding).
void RoundToPairs(ddraw::RECT& r, int width) {
  r.left &= ~1;
  if ((r.right & 1) != 0 && r.right < width) ++r.right;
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
}  // namespace pixel_work

using namespace pixel_work;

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
  if (bits != 24 && PixmanFill(image, bits, x0, y0, x1 - x0, y1 - y0, raw)) return true;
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
