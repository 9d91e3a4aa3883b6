// The emulated display adapter's pixel work: pictures in the surfaces' own pixel formats, filled,
// copied, stretched and converted for real. Same-format work goes through pixman, conversions
// and scaling between formats through libswscale; nothing here is a hand-written general scaler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/abi/ddraw.h"

namespace adapter {

// A pixel layout the adapter can hold.
enum class Layout {
  Unsupported,
  Palette4,   // 4 bits an index, the high nibble first
  Palette8,   // 8 bits an index
  Rgb,        // 8, 15/16, 24 or 32 bits with R, G, B masks (and spare bits)
  Yuy2,       // packed 4:2:2, Y0 U Y1 V (also YUYV)
  Uyvy,       // U Y0 V Y1
  Yvyu,       // Y0 V Y1 U
};

struct PixelFormat {
  Layout layout = Layout::Unsupported;
  int bitsPerPixel = 0;
  uint32_t red = 0, green = 0, blue = 0;  // Rgb masks
  // Reads a DirectDraw pixel format; Unsupported when the adapter cannot hold it.
  static PixelFormat From(const ddraw::DDPIXELFORMAT& format);
};

// A picture: width x height pixels of a format, pitch bytes a row.
struct Image {
  PixelFormat format;
  int width = 0;
  int height = 0;
  int pitch = 0;
  uint8_t* data = nullptr;
  const uint32_t* palette = nullptr;  // 16 or 256 entries 0x00BBGGRR for the palette layouts
};

// The smallest pitch the format needs for a width, rounded up to alignment bytes.
int MinimumPitch(const PixelFormat& format, int width, int alignment);

// How Blt scales: the filters of the board maker's driver switch interpolation on per
// direction.
struct ScaleFilter {
  bool horizontal = false;
  bool vertical = false;
};

// Fills a rectangle with a raw pixel value (clipped to the image).
bool Fill(Image& image, const ddraw::RECT& rect, uint32_t value);

// Copies source rectangle of source into the destination rectangle, stretching and converting as
// needed. Rectangles are clipped to both images, keeping the scale. False when a format is not
// supported or a rectangle is empty after clipping.
bool Blit(Image& destination, const ddraw::RECT& destRect, const Image& source,
          const ddraw::RECT& sourceRect, ScaleFilter filter);

// The raw pixel value nearest to a GDI colour (0x00BBGGRR) in a format (for palettes: the
// nearest entry), and the GDI colour of a raw value.
uint32_t PixelFromColour(const Image& image, uint32_t colour);
uint32_t ColourFromPixel(const Image& image, uint32_t pixel);

// Raw pixel value at (x, y) and setting it; for the packed YUV layouts a pixel's value is its
// Y, U, V as 0x00YYUUVV.
uint32_t ReadPixel(const Image& image, int x, int y);
void WritePixel(Image& image, int x, int y, uint32_t value);

// The picture converted to 32-bit 0x00RRGGBB (for scan-out and tests).
std::vector<uint32_t> ToRgb32(const Image& image, const ddraw::RECT& rect);

}  // namespace adapter
