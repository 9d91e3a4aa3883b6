// The screen regions of the window system: union, difference and intersection of rectangles, and
// the one banded form every result is listed in.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/region.h"
#include "support/ddraw_helpers.h"

namespace {

using ddraw::RECT;
using platform::Region;

// Builds a region by uniting the rectangles one at a time, starting from an empty region. An empty
// list therefore gives an empty region. Because every input goes through Unite, a case can list
// plain overlapping or unsorted rectangles and still get the banded form.
Region Of(const std::vector<RECT>& rects) {
  Region region;
  for (const RECT& r : rects) region.Unite(Region(r));
  return region;
}

enum class Op { Unite, Subtract, Intersect };

// One table row: region a, built by Of, is changed in place by op with region b. expected is the
// exact list Rects() must return, in order.
struct Case {
  const char* what;
  std::vector<RECT> a;
  Op op;
  std::vector<RECT> b;
  std::vector<RECT> expected;
};

// Rectangles read as left, top, right, bottom, with right and bottom exclusive. This is why
// {0,0,4,4} and {4,0,8,4} share nothing. In the first case the union splits at y = 5 and y = 10.
// From 0 to 5 only x 0..10 is covered. From 5 to 10 both squares meet and merge into x 0..15. From
// 10 to 15 only x 5..15 is covered. Bands that touch and have the same spans merge into one
// rectangle.
const Case kCases[] = {
    {"overlapping squares united: three bands",
     {{0, 0, 10, 10}},
     Op::Unite,
     {{5, 5, 15, 15}},
     {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
    {"side by side: one span", {{0, 0, 5, 10}}, Op::Unite, {{5, 0, 10, 10}}, {{0, 0, 10, 10}}},
    {"one above the other with the same spans: one band",
     {{0, 0, 10, 5}},
     Op::Unite,
     {{0, 5, 10, 10}},
     {{0, 0, 10, 10}}},
    {"apart in one band: two spans, left first",
     {{6, 0, 10, 4}},
     Op::Unite,
     {{0, 0, 4, 4}},
     {{0, 0, 4, 4}, {6, 0, 10, 4}}},
    {"bands with a gap between stay apart",
     {{0, 0, 10, 2}},
     Op::Unite,
     {{0, 3, 10, 5}},
     {{0, 0, 10, 2}, {0, 3, 10, 5}}},
    {"a hole cut out of a square",
     {{0, 0, 10, 10}},
     Op::Subtract,
     {{3, 3, 6, 6}},
     {{0, 0, 10, 3}, {0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}}},
    {"a corner covered",
     {{0, 0, 10, 10}},
     Op::Subtract,
     {{5, 5, 20, 20}},
     {{0, 0, 10, 5}, {0, 5, 5, 10}}},
    {"the hole filled again: one rectangle",
     {{0, 0, 10, 3}, {0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}},
     Op::Unite,
     {{3, 3, 6, 6}},
     {{0, 0, 10, 10}}},
    {"covered wholly: nothing", {{2, 2, 4, 4}}, Op::Subtract, {{0, 0, 10, 10}}, {}},
    {"subtracting something apart changes nothing",
     {{0, 0, 4, 4}},
     Op::Subtract,
     {{10, 10, 20, 20}},
     {{0, 0, 4, 4}}},
    {"overlapping squares intersected",
     {{0, 0, 10, 10}},
     Op::Intersect,
     {{5, 5, 15, 15}},
     {{5, 5, 10, 10}}},
    {"two spans cut by one rectangle",
     {{0, 0, 4, 10}, {6, 0, 10, 10}},
     Op::Intersect,
     {{2, 2, 8, 5}},
     {{2, 2, 4, 5}, {6, 2, 8, 5}}},
    {"apart: nothing in common", {{0, 0, 4, 4}}, Op::Intersect, {{4, 0, 8, 4}}, {}},
    {"empty and inverted rectangles are nothing",
     {{5, 5, 5, 9}, {3, 3, 1, 1}},
     Op::Unite,
     {{0, 0, 0, 0}},
     {}},
};

// EXPECT is used rather than ASSERT, so every case runs even after a failure. Each failure is
// tagged with the case's description. Empty() is checked as well so that it agrees with the list
// being empty.
TEST(RegionTest, OperationsGiveTheBandedRectangles) {
  for (const Case& c : kCases) {
    Region region = Of(c.a);
    const Region other = Of(c.b);
    switch (c.op) {
      case Op::Unite:
        region.Unite(other);
        break;
      case Op::Subtract:
        region.Subtract(other);
        break;
      case Op::Intersect:
        region.Intersect(other);
        break;
    }
    EXPECT_EQ(region.Rects(), c.expected) << c.what;
    EXPECT_EQ(region.Empty(), c.expected.empty()) << c.what;
  }
}

// The listing is canonical: any sequence of operations that covers the same pixels must give the
// same banded rectangles.
TEST(RegionTest, TheSamePixelsGiveTheSameRectanglesWhateverTheyWereMadeOf) {
  // A plus sign, built from its bars, from its five squares in another order, and by cutting the
  // corners out of its bounding square.
  const Region bars = Of({{3, 0, 6, 9}, {0, 3, 9, 6}});
  const Region squares = Of({{3, 6, 6, 9}, {0, 3, 3, 6}, {3, 3, 6, 6}, {6, 3, 9, 6}, {3, 0, 6, 3}});
  Region cut(RECT{0, 0, 9, 9});
  cut.Subtract(Of({{0, 0, 3, 3}, {6, 6, 9, 9}, {6, 0, 9, 3}, {0, 6, 3, 9}}));
  const std::vector<RECT> expected = {{3, 0, 6, 3}, {0, 3, 9, 6}, {3, 6, 6, 9}};
  EXPECT_EQ(bars.Rects(), expected);
  EXPECT_EQ(squares.Rects(), expected);
  EXPECT_EQ(cut.Rects(), expected);
  // Extents is the bounding box of all rectangles, so cutting the corners leaves it at the full
  // square.
  EXPECT_EQ(cut.Extents(), (RECT{0, 0, 9, 9}));
}

// Translate shifts every rectangle and the extents by dx and dy, which may be negative. An empty
// region's extents are the all-zero rectangle.
TEST(RegionTest, TranslateMovesEveryRectangle) {
  Region region = Of({{0, 0, 10, 5}, {0, 5, 15, 10}});
  region.Translate(3, -2);
  EXPECT_EQ(region.Rects(), (std::vector<RECT>{{3, -2, 13, 3}, {3, 3, 18, 8}}));
  EXPECT_EQ(region.Extents(), (RECT{3, -2, 18, 8}));
  EXPECT_EQ(Region().Extents(), (RECT{0, 0, 0, 0}));
}

}  // namespace
