// The pixman path of the pixel work: fills, conversions between RGB and palette formats, and
// scaling. Scaling is a composite (operator SRC) with a scale transform. No filter:
// PIXMAN_FILTER_NEAREST; both filters: PIXMAN_FILTER_BILINEAR; one filter:
// PIXMAN_FILTER_SEPARABLE_CONVOLUTION with a linear kernel in the filtered direction and a
// one-pixel box (nearest) in the other, both point sampled, so each direction gets exactly what
// the plain filters give it. Nearest scaling that enlarges vertically lets pixman scale each
// distinct row once; the rows that nearest sampling takes from the same source row are row
// copies of it. A palette source is read as PIXMAN_c8 through its palette.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ddraw/pixels_internal.h"

namespace adapter::pixel_work {
namespace {

pixman_fixed_t ToFixed(double v) {
  return static_cast<pixman_fixed_t>(std::lround(v * 65536.0));
}

pixman_image_t* MakePixman(const PixmanPicture& p) {
  pixman_image_t* image = pixman_image_create_bits_no_clear(
      p.format, p.width, p.height, reinterpret_cast<uint32_t*>(p.data), p.pitch);
  if (image != nullptr && p.palette != nullptr) pixman_image_set_indexed(image, p.palette);
  return image;
}

// An image's palette as pixman reads 8-bit indexes (opaque 0xAARRGGBB entries).
const pixman_indexed_t* PixmanPalette(const Image& image) {
  thread_local pixman_indexed_t indexed;
  indexed.color = 1;
  ArgbPalette(image, indexed.rgba);
  return &indexed;
}

}  // namespace

PixmanPicture PixmanOf(const Image& image, pixman_format_code_t format) {
  return {format, image.width, image.height, image.pitch, image.data};
}

bool PixmanCompatible(const Image& image) {
  return (reinterpret_cast<uintptr_t>(image.data) & 3) == 0 && image.pitch % 4 == 0;
}

bool PixmanFill(Image& image, int bits, int x, int y, int w, int h, uint32_t raw) {
  return PixmanCompatible(image) && pixman_fill(reinterpret_cast<uint32_t*>(image.data),
                                                image.pitch / 4, bits, x, y, w, h, raw);
}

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

}  // namespace adapter::pixel_work
