/*
 * Builds the colour lists of the test palettes, each entry flagged so that it is not merged with
 * another system entry.
 */
#include "engine/test_palette.h"

#include "engine/surface_color.h"

namespace engine {

std::vector<uint32_t> TestPaletteEntries(int paletteSize) {
  std::vector<uint32_t> entries;
  if (paletteSize == 256) {
    // Index i splits 3-3-2 into red, green and blue steps: 254 gives red 224, green 224 and blue
    // 128.
    for (uint32_t i = 1; i <= 254; ++i)
      entries.push_back(kNoCollapse |
                        Rgb(static_cast<int>(i >> 5) * 32, static_cast<int>((i >> 2) & 7) * 32,
                            static_cast<int>(i & 3) * 64));
  } else if (paletteSize == 16) {
    static const uint32_t kColours[14] = {
        Rgb(192, 0, 0),   Rgb(0, 192, 0),     Rgb(192, 192, 0),   Rgb(0, 0, 192),  Rgb(192, 0, 192),
        Rgb(0, 192, 192), Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(240, 0, 0),  Rgb(0, 255, 0),
        Rgb(255, 255, 0), Rgb(0, 0, 255),     Rgb(255, 0, 255),   Rgb(0, 255, 255)};
    for (uint32_t colour : kColours) entries.push_back(kNoCollapse | colour);
  }
  // Any other palette size falls through to an empty list.
  return entries;
}

}  // namespace engine
