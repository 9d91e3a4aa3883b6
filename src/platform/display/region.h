// A region of the screen: the pixels of any number of rectangles, kept in the banded form window
// systems use. Bands are horizontal strips of equal extent from top to bottom, each holding x-spans
// from left to right that neither overlap nor touch, and two bands that touch vertically never hold
// the same spans (they are one band then). That form is unique: regions of the same pixels list the
// same rectangles, band by band, left to right.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/abi/ddraw.h"

namespace platform {

class Region {
 public:
  Region() = default;
  // The rectangle's pixels; nothing for an empty or inverted rectangle.
  explicit Region(const ddraw::RECT& rect);

  void Unite(const Region& other);
  void Subtract(const Region& other);
  void Intersect(const Region& other);
  void Translate(int32_t dx, int32_t dy);

  bool Empty() const { return bands_.empty(); }
  // The smallest rectangle that holds the region; all zero when it is empty.
  ddraw::RECT Extents() const;
  // The rectangles of the banded form, band by band from the top, each band from the left.
  std::vector<ddraw::RECT> Rects() const;

  bool operator==(const Region& other) const = default;

 private:
  struct Span {
    int32_t left = 0, right = 0;
    bool operator==(const Span& other) const = default;
  };
  struct Band {
    int32_t top = 0, bottom = 0;
    std::vector<Span> spans;
    bool operator==(const Band& other) const = default;
  };
  enum class Operation { Unite, Subtract, Intersect };

  void Combine(const Region& other, Operation operation);
  static std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b,
                                        Operation operation);

  std::vector<Band> bands_;
};

}  // namespace platform
