// The test card: one picture of the test picture size, drawn in 24-bit RGB, from which every
// delivered test picture is made. Colour bars, a grey ramp, grey steps around a centre mark, and
// groups of fine lines one to four pixels wide, all inside a frame at the picture's edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_pictures {

// A picture of R, G, B bytes a pixel, rows top to bottom, no padding.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  const uint8_t* At(int x, int y) const {
    return rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
  }
  uint8_t* At(int x, int y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// The card at the test picture size (engine::kSurfaceWidth x engine::kSurfaceHeight).
RgbPicture RenderTestCard();

// A group of fine lines: white and black lines of lineWidth pixels each, starting with white at
// the group's left (vertical lines) or top (horizontal lines).
struct LineGroup {
  int left, top, width, height;
  int lineWidth;
  bool vertical;
};

// The card's line groups, as RenderTestCard draws them.
const std::vector<LineGroup>& TestCardLineGroups();

}  // namespace test_pictures
