// What the pieces of the adapter's pixel work share: the formats as the libraries call them, the
// raw pixel accessors, the geometry of a clipped blit, the scratch buffers, and the entries of
// the pixman, libswscale and palette index paths that the dispatcher (pixels.cpp) chooses
// between. Only the pixel work's own sources include this header.
#pragma once

#include <pixman.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ddraw/pixels.h"

namespace adapter::pixel_work {

// pixel_formats.cpp: the formats and what the libraries call them.

constexpr auto kNoPixman = static_cast<pixman_format_code_t>(0);

// What the libraries call a format, and its bytes a pixel (0 for 4 bits).
struct Traits {
  AVPixelFormat av = AV_PIX_FMT_NONE;
  pixman_format_code_t pixman = kNoPixman;
  int bytes = 0;
};

bool GetTraits(const PixelFormat& format, Traits& traits);
bool SameFormat(const PixelFormat& a, const PixelFormat& b);
bool Usable(const Image& image, Traits& traits);

// The accessors below run for every pixel, so they are inline.

inline bool IsYuv(Layout layout) {
  return layout == Layout::Yuy2 || layout == Layout::Uyvy || layout == Layout::Yvyu;
}
inline bool IsPalette(Layout layout) {
  return layout == Layout::Palette4 || layout == Layout::Palette8;
}

// Byte positions of the two Y samples and U, V in a packed pair.
struct YuvOffsets {
  int y0, u, y1, v;
};
inline YuvOffsets OffsetsOf(Layout layout) {
  switch (layout) {
    case Layout::Uyvy:
      return {1, 0, 3, 2};
    case Layout::Yvyu:
      return {0, 3, 2, 1};
    default:
      return {0, 1, 2, 3};
  }
}

inline uint32_t LoadRaw(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
inline void StoreRaw(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint8_t ReadNibble(const uint8_t* row, int x) {
  uint8_t b = row[x / 2];
  return (x & 1) != 0 ? b & 0x0F : b >> 4;
}
inline void WriteNibble(uint8_t* row, int x, uint8_t v) {
  uint8_t& b = row[x / 2];
  b = (x & 1) != 0 ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                   : static_cast<uint8_t>((b & 0x0F) | (v & 0x0F) << 4);
}

// 0x00BBGGRR <-> 0x00RRGGBB.
inline uint32_t SwapRedBlue(uint32_t c) {
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

inline int PaletteSize(Layout layout) {
  return layout == Layout::Palette4 ? 16 : 256;
}

// pixels.cpp: the geometry of a blit, and the scratch buffers.

// One direction of a blit after clipping: destination pixels [d0, d1) show source [s0, s1).
struct Axis {
  int d0 = 0, d1 = 0;
  double s0 = 0, s1 = 0;
  double scale = 1;  // source pixels a destination pixel
};

// The whole source pixels an axis reads.
void SourceSpan(const Axis& axis, int limit, bool pairs, int& i0, int& i1);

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

extern thread_local Scratch tSourceScratch, tDestScratch, tPassScratch, tStageScratch,
    tDetachScratch;

inline int AlignedPitch(int bytes) {
  return (bytes + 63) & ~63;
}

// palette_index.cpp: palettes and the indexes of palette images.

// Nearest entry of a palette (0x00BBGGRR entries) to a colour 0x00RRGGBB; the first of equals.
uint8_t NearestEntry(const uint32_t* palette, int count, uint32_t rgb);

// Copies an image's palette into a 256-entry table of opaque 0xAARRGGBB entries, as pixman and
// swscale read palettes; entries the image lacks are opaque black.
void ArgbPalette(const Image& image, uint32_t* table);

// Writes a 32-bit RGB picture (0x00RRGGBB) into a palette image as nearest entries.
void WriteIndexes(Image& dst, int x0, int y0, int w, int h, const uint8_t* rgb, int pitch);

// Copies the indexes of a palette image's region into an 8-bit picture.
void ExpandIndexes(const Image& src, int x0, int y0, int w, int h, uint8_t* to, int pitch);

// Index images of one palette format: copied, or scaled by pixman (nearest) as 8-bit images.
bool PaletteBlit(Image& dst, const Image& src, const Axis& ax, const Axis& ay, bool unscaled);

// pixels_pixman.cpp: the pixman path.

// Raw bits as pixman sees them.
struct PixmanPicture {
  pixman_format_code_t format;
  int width, height, pitch;
  uint8_t* data;
  const pixman_indexed_t* palette = nullptr;  // for PIXMAN_c8
};

PixmanPicture PixmanOf(const Image& image, pixman_format_code_t format);

// Whether pixman can take an image's rows (32-bit aligned).
bool PixmanCompatible(const Image& image);

// Fills a rectangle of an 8, 16 or 32-bit image with a raw value; false when pixman cannot.
bool PixmanFill(Image& image, int bits, int x, int y, int w, int h, uint32_t raw);

// Scales the source region starting at (sx0, sy0) by (scaleX, scaleY) source pixels a
// destination pixel into the destination rectangle (dx, dy, dw, dh); same format on both sides.
bool PixmanStretch(const PixmanPicture& src, const PixmanPicture& dst, int dx, int dy, int dw,
                   int dh, double sx0, double sy0, double scaleX, double scaleY,
                   ScaleFilter filter);

// Converts a region between two pixman formats without scaling.
bool PixmanConvert(const PixmanPicture& src, int sx, int sy, const PixmanPicture& dst, int dx,
                   int dy, int w, int h);

// Between RGB and palette formats: pixman converts (and scales) directly. A palette source is
// read as 8-bit indexes through its palette; a palette destination gets the nearest entries of
// a 32-bit RGB picture.
bool PixmanBlit(Image& dst, const Traits& dt, const Image& src, const Traits& st, const Axis& ax,
                const Axis& ay, bool unscaled, ScaleFilter filter);

// pixels_swscale.cpp: the libswscale path.

// Through swscale, with the filters as pixels_swscale.cpp describes them.
bool SwsBlit(Image& dst, const Traits& dt, const Image& src, const Traits& st, const Axis& ax,
             const Axis& ay, bool unscaled, ScaleFilter filter);

}  // namespace adapter::pixel_work
