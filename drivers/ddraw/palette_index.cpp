// Palettes and the indexes of palette images: the nearest entry of a colour, indexes written
// from and read into 8-bit pictures, and blits between images of one palette format. Indexes
// are copied without looking at the palettes, and scaled by pixman as 8-bit images, always
// nearest (interpolating indexes would mean nothing). A palette source of a conversion is read
// through its palette (4-bit indexes widened to 8 first); a palette destination gets the nearest
// entry of each colour of a 32-bit RGB picture.
#include <algorithm>
#include <array>
#include <cstring>

#include "ddraw/pixels_internal.h"

namespace adapter::pixel_work {
namespace {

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

}  // namespace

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

void ArgbPalette(const Image& image, uint32_t* table) {
  std::fill(table, table + 256, 0xFF000000u);
  if (image.palette == nullptr) return;
  int count = PaletteSize(image.format.layout);
  for (int i = 0; i < count; ++i) table[i] = 0xFF000000u | SwapRedBlue(image.palette[i]);
}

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

}  // namespace adapter::pixel_work
