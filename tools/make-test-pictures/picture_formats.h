// The pixel formats the test pictures are delivered in, and the card written in each of them.
// One row of a table a format: its code as the surface type names write it (YUY2, 5R6G5B, PAL8),
// its bits a pixel, and the function that writes a picture in it. Every format of a shipped
// profile or the configuration file needs a row; a format of another shape (a planar FourCC with
// an extra plane after its picture, say) gets a row with a writer of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "test_card.h"

namespace test_pictures {

struct PictureFormat;
// Writes the picture in the format; false (and *error) when it cannot.
using PictureWriter = bool (*)(const PictureFormat& format, const RgbPicture& picture,
                               std::vector<uint8_t>* bytes, std::string* error);

struct PictureFormat {
  std::string_view code;
  int bitsPerPixel;
  PictureWriter write;
  // Packed RGB: bytes a pixel and the masks of a little-endian pixel value (bits outside them
  // are 0). Packed YUV: the AVPixelFormat of libswscale. Palette: the palette's size (the
  // pixels are system palette indexes of the test palette of that size).
  int bytesPerPixel = 0;
  uint32_t red = 0, green = 0, blue = 0;
  int avFormat = -1;
  int paletteSize = 0;
};

// The format of a code: exact for FourCCs, PAL8 and PAL4 in any case, mask pattern codes with or
// without their zero-width fourth field ("0X"). Null for a format without a row.
const PictureFormat* FindPictureFormat(std::string_view code);

// Bytes of a test picture of the format: bits a pixel x 352 x 288 / 8.
size_t PictureLength(const PictureFormat& format);

// The picture written in the format; its length is PictureLength(format).
bool WritePicture(const PictureFormat& format, const RgbPicture& picture,
                  std::vector<uint8_t>* bytes, std::string* error);

// The test palette of a palette format as R, G, B colours: entry k is system palette index
// k + 1.
struct PaletteColour {
  uint8_t r, g, b;
};
std::vector<PaletteColour> TestPalette(int paletteSize);

// The system palette index of the test palette colour nearest to a colour (by squared RGB
// distance; of equally near colours the lower index).
int NearestTestPaletteIndex(const std::vector<PaletteColour>& palette, const uint8_t* rgb);

// A picture of a palette format shown through its test palette (for looking at the
// quantisation). False for other formats.
bool ShowThroughPalette(const PictureFormat& format, const std::vector<uint8_t>& bytes,
                        RgbPicture* shown);

}  // namespace test_pictures
