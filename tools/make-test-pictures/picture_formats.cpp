/*
 * Turns the RGB test card into the raw bytes of each surface pixel format, and palette bytes back
 * into RGB. The kFormats table pairs each code with one of three writers: packed RGB by channel
 * masks, packed YUV through libswscale, or palette indexes by nearest colour. FindPictureFormat
 * looks a code up, and WritePicture runs the format's writer and then checks the length against
 * the engine's surface size. The palette writer and ShowThroughPalette share TestPalette and its
 * 1-based indexes, so decoding undoes encoding.
 */
#include "picture_formats.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <bit>
#include <cctype>
#include <climits>

#include "engine/surface_types.h"
#include "engine/test_palette.h"

namespace test_pictures {
namespace {

// Lengths are checked against the engine surface, not the picture, so a picture of any other size
// fails in WritePicture.
constexpr size_t kPixels = size_t{engine::kSurfaceWidth} * engine::kSurfaceHeight;

// A channel scaled from 8 bits to the width of its mask, rounded to the nearest step, in the
// mask's place.
uint32_t PackChannel(uint32_t value, uint32_t mask) {
  // The mask must be one nonzero run of bits. For example, mask 0xF800 gives shift 11 and max 31,
  // so 255 becomes (7905 + 127) / 255 = 31, then 0xF800. Likewise 128 becomes 4095 / 255 = 16.
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  return ((value * max + 127) / 255) << shift;
}

// Packed RGB: each pixel's value from the masks, stored low byte first as the adapter keeps it.
bool WriteRgb(const PictureFormat& f, const RgbPicture& picture, std::vector<uint8_t>* bytes,
              std::string*) {
  // Bytes go out low first: 5R6G5B red 0xF800 is stored as 00 F8, and 8R8G8B stores 0xRRGGBB as B,
  // G, R. In 8X8R8G8B the fourth byte stays zero because no mask covers it.
  bytes->clear();
  bytes->reserve(static_cast<size_t>(picture.width) * picture.height * f.bytesPerPixel);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      const uint32_t value =
          PackChannel(p[0], f.red) | PackChannel(p[1], f.green) | PackChannel(p[2], f.blue);
      for (int i = 0; i < f.bytesPerPixel; ++i)
        bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  return true;
}

// Packed YUV 4:2:2 through libswscale: ITU-R BT.601 with video range (Y 16..235, U and V
// 16..240), set explicitly rather than left to swscale's defaults, and the exact arithmetic
// (the same bytes on every processor). Each pair of pixels shares the mean of its chroma.
bool WritePackedYuv(const PictureFormat& f, const RgbPicture& picture, std::vector<uint8_t>* bytes,
                    std::string* error) {
  const int w = picture.width, h = picture.height;
  SwsContext* context =
      sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, static_cast<AVPixelFormat>(f.avFormat),
                     SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (context == nullptr) {
    *error = "libswscale cannot convert RGB to " + std::string(f.code);
    return false;
  }
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // Source range 1: the RGB levels are full range (0..255); destination range 0: video range.
  if (sws_setColorspaceDetails(context, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16) < 0) {
    sws_freeContext(context);
    *error = "libswscale refuses BT.601 video range for " + std::string(f.code);
    return false;
  }
  // A single plane of 2 bytes a pixel, packed with no row padding.
  bytes->assign(static_cast<size_t>(w) * h * 2, 0);
  const uint8_t* in[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
  const int inStride[4] = {w * 3, 0, 0, 0};
  uint8_t* out[4] = {bytes->data(), nullptr, nullptr, nullptr};
  const int outStride[4] = {w * 2, 0, 0, 0};
  const int rows = sws_scale(context, in, inStride, 0, h, out, outStride);
  sws_freeContext(context);
  if (rows != h) {
    *error = "libswscale did not convert the picture to " + std::string(f.code);
    return false;
  }
  return true;
}

// Palette indexes: the nearest test palette colour of each pixel. 4-bit indexes are packed two
// a byte, the first pixel in the high nibble.
bool WriteIndexes(const PictureFormat& f, const RgbPicture& picture, std::vector<uint8_t>* bytes,
                  std::string* error) {
  // An empty palette means there is no test palette of that size. Indexes come from
  // NearestTestPaletteIndex, so they start at 1.
  const std::vector<PaletteColour> palette = TestPalette(f.paletteSize);
  if (palette.empty()) {
    *error = "there is no test palette of " + std::to_string(f.paletteSize) + " colours";
    return false;
  }
  bytes->clear();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto index = static_cast<uint8_t>(NearestTestPaletteIndex(palette, picture.At(x, y)));
      if (f.bitsPerPixel == 8) {
        bytes->push_back(index);
      } else if (x % 2 == 0) {
        // An even x starts a new byte with its index in the high nibble, and the odd x that
        // follows ORs into that byte's low nibble. An odd-width row therefore ends on a
        // half-filled byte.
        bytes->push_back(static_cast<uint8_t>(index << 4));
      } else {
        bytes->back() |= index;
      }
    }
  }
  return true;
}

// bits / 8 bytes a pixel: 16 gives 2, 24 gives 3, 32 gives 4.
PictureFormat Rgb(std::string_view code, int bits, uint32_t red, uint32_t green, uint32_t blue) {
  PictureFormat f{code, bits, WriteRgb};
  f.bytesPerPixel = bits / 8;
  f.red = red;
  f.green = green;
  f.blue = blue;
  return f;
}
PictureFormat Yuv(std::string_view code, AVPixelFormat av) {
  PictureFormat f{code, 16, WritePackedYuv};
  f.avFormat = av;
  return f;
}
// A nonzero paletteSize (256 for 8 bits, 16 for 4) is what marks a palette format for
// FindPictureFormat, ShowThroughPalette and WritePng.
PictureFormat Palette(std::string_view code, int bits) {
  PictureFormat f{code, bits, WriteIndexes};
  f.paletteSize = 1 << bits;
  return f;
}

const PictureFormat kFormats[] = {
    Yuv("YUY2", AV_PIX_FMT_YUYV422),
    Yuv("UYVY", AV_PIX_FMT_UYVY422),
    Rgb("5R6G5B", 16, 0xF800, 0x07E0, 0x001F),
    Rgb("1X5R5G5B", 16, 0x7C00, 0x03E0, 0x001F),
    Rgb("8R8G8B", 24, 0xFF0000, 0x00FF00, 0x0000FF),
    Rgb("8X8R8G8B", 32, 0xFF0000, 0x00FF00, 0x0000FF),
    Palette("PAL8", 8),
    Palette("PAL4", 4),
};

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

// A code longer than two characters that ends in "0X" is looked up without that suffix, so
// "YUY20X" finds "YUY2". RGB and YUV codes must match exactly, while palette codes match in any
// case. The pointer is into a static table and stays valid.
const PictureFormat* FindPictureFormat(std::string_view code) {
  if (code.size() > 2 && code.ends_with("0X")) code.remove_suffix(2);
  for (const PictureFormat& f : kFormats) {
    if (f.code == code) return &f;
    if (f.paletteSize != 0 && EqualsIgnoreCase(f.code, code)) return &f;
  }
  return nullptr;
}

// For example, 16 bits a pixel gives kPixels * 2 bytes, and PAL4 gives kPixels / 2.
size_t PictureLength(const PictureFormat& format) {
  return kPixels * static_cast<size_t>(format.bitsPerPixel) / 8;
}

bool WritePicture(const PictureFormat& format, const RgbPicture& picture,
                  std::vector<uint8_t>* bytes, std::string* error) {
  if (!format.write(format, picture, bytes, error)) return false;
  if (bytes->size() != PictureLength(format)) {
    *error = std::string(format.code) + " picture of " + std::to_string(bytes->size()) +
             " bytes instead of " + std::to_string(PictureLength(format));
    return false;
  }
  return true;
}

// Each engine entry is read as 0x..BBGGRR: the low byte is red, the next green, the next blue, and
// the top byte is dropped.
std::vector<PaletteColour> TestPalette(int paletteSize) {
  std::vector<PaletteColour> palette;
  for (uint32_t entry : engine::TestPaletteEntries(paletteSize)) {
    palette.push_back({static_cast<uint8_t>(entry & 0xFF), static_cast<uint8_t>(entry >> 8 & 0xFF),
                       static_cast<uint8_t>(entry >> 16 & 0xFF)});
  }
  return palette;
}

// Picks the entry with the smallest squared RGB distance, at most 3 * 255 * 255, which fits an
// int. On a tie the earlier entry wins because of the strict <. The result is 1-based, and an
// empty palette gives 0.
int NearestTestPaletteIndex(const std::vector<PaletteColour>& palette, const uint8_t* rgb) {
  int best = 0;
  int bestDistance = INT_MAX;
  for (size_t k = 0; k < palette.size(); ++k) {
    const int dr = palette[k].r - rgb[0], dg = palette[k].g - rgb[1], db = palette[k].b - rgb[2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(k) + 1;
    }
  }
  return best;
}

bool ShowThroughPalette(const PictureFormat& format, const std::vector<uint8_t>& bytes,
                        RgbPicture* shown) {
  // Fails for a non-palette format or bytes of the wrong length, without setting any message.
  if (format.paletteSize == 0 || bytes.size() != PictureLength(format)) return false;
  const std::vector<PaletteColour> palette = TestPalette(format.paletteSize);
  shown->width = static_cast<int>(engine::kSurfaceWidth);
  shown->height = static_cast<int>(engine::kSurfaceHeight);
  shown->rgb.assign(kPixels * 3, 0);
  for (size_t i = 0; i < kPixels; ++i) {
    const int index = format.bitsPerPixel == 8 ? bytes[i]
                      : i % 2 == 0             ? bytes[i / 2] >> 4
                                               : bytes[i / 2] & 0x0F;
    // Index 0, or one past the palette's end, leaves the pixel black.
    if (index < 1 || static_cast<size_t>(index) > palette.size()) continue;  // stays black
    shown->rgb[i * 3] = palette[index - 1].r;
    shown->rgb[i * 3 + 1] = palette[index - 1].g;
    shown->rgb[i * 3 + 2] = palette[index - 1].b;
  }
  return true;
}

}  // namespace test_pictures
