// Region operations sweep both operands at once: the y-boundaries of both cut the plane into
// strips, within a strip the x-boundaries cut each band into pieces that lie wholly inside or
// outside each operand, and the pieces kept are joined into spans and bands again, so that the
// result is in the banded form whatever the operands were.
#include "platform/display/region.h"

#include <algorithm>

namespace platform {

using ddraw::RECT;

// An empty or inverted rectangle leaves no band, so no band ever holds zero spans.
Region::Region(const RECT& rect) {
  if (rect.right > rect.left && rect.bottom > rect.top)
    bands_.push_back({rect.top, rect.bottom, {{rect.left, rect.right}}});
}

void Region::Unite(const Region& other) {
  Combine(other, Operation::Unite);
}

void Region::Subtract(const Region& other) {
  Combine(other, Operation::Subtract);
}

void Region::Intersect(const Region& other) {
  Combine(other, Operation::Intersect);
}

// Shifting every coordinate by the same amount keeps the banded form intact, so no recombination
// is needed.
void Region::Translate(int32_t dx, int32_t dy) {
  for (Band& band : bands_) {
    band.top += dy;
    band.bottom += dy;
    for (Span& span : band.spans) {
      span.left += dx;
      span.right += dx;
    }
  }
}

RECT Region::Extents() const {
  if (bands_.empty()) return {};
  // Top and bottom come from the first and last bands since bands run downward; left and right
  // need every band, e.g. bands with spans [5,9) and [2,6) give left 2 and right 9.
  RECT extents{bands_.front().spans.front().left, bands_.front().top,
               bands_.front().spans.back().right, bands_.back().bottom};
  for (const Band& band : bands_) {
    extents.left = std::min(extents.left, band.spans.front().left);
    extents.right = std::max(extents.right, band.spans.back().right);
  }
  return extents;
}

std::vector<RECT> Region::Rects() const {
  std::vector<RECT> rects;
  for (const Band& band : bands_) {
    for (const Span& span : band.spans)
      rects.push_back({span.left, band.top, span.right, band.bottom});
  }
  return rects;
}

std::vector<Region::Span> Region::CombineSpans(const std::vector<Span>& a,
                                               const std::vector<Span>& b, Operation operation) {
  // Every span edge of both operands becomes a cut, so no span starts or ends inside a piece
  // between two neighbouring cuts.
  std::vector<int32_t> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (const auto* spans : {&a, &b}) {
    for (const Span& span : *spans) {
      xs.push_back(span.left);
      xs.push_back(span.right);
    }
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<Span> result;
  size_t ia = 0, ib = 0;
  // For each piece [x0,x1) the cursors skip spans ending at or before x0; x0 only grows and spans
  // are sorted, so cursors move only forward, and a span covers the piece exactly when it starts
  // at or before x0.
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const int32_t x0 = xs[i], x1 = xs[i + 1];
    while (ia < a.size() && a[ia].right <= x0) ++ia;
    while (ib < b.size() && b[ib].right <= x0) ++ib;
    const bool inA = ia < a.size() && a[ia].left <= x0;
    const bool inB = ib < b.size() && b[ib].left <= x0;
    // Example: a = [0,10) and b = [5,15) give cuts 0, 5, 10, 15; Subtract keeps only [0,5),
    // Intersect only [5,10), and Unite keeps all three pieces, joined into [0,15).
    const bool keep = operation == Operation::Unite      ? inA || inB
                      : operation == Operation::Subtract ? inA && !inB
                                                         : inA && inB;
    if (!keep) continue;
    // Joining touching pieces keeps spans from touching, as the banded form requires.
    if (!result.empty() && result.back().right == x0) {
      result.back().right = x1;  // touching pieces are one span
    } else {
      result.push_back({x0, x1});
    }
  }
  return result;
}

void Region::Combine(const Region& other, Operation operation) {
  // a is this region's own bands, replaced only after the sweep, so other may be this same region.
  const std::vector<Band>& a = bands_;
  const std::vector<Band>& b = other.bands_;
  std::vector<int32_t> ys;
  ys.reserve(2 * (a.size() + b.size()));
  for (const auto* bands : {&a, &b}) {
    for (const Band& band : *bands) {
      ys.push_back(band.top);
      ys.push_back(band.bottom);
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // An operand with no band over a strip takes part there as an empty span list.
  const std::vector<Span> none;
  std::vector<Band> result;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const int32_t y0 = ys[i], y1 = ys[i + 1];
    while (ia < a.size() && a[ia].bottom <= y0) ++ia;
    while (ib < b.size() && b[ib].bottom <= y0) ++ib;
    // A band covers the strip exactly when it starts at or before y0, as with spans along x.
    const std::vector<Span>& inA = ia < a.size() && a[ia].top <= y0 ? a[ia].spans : none;
    const std::vector<Span>& inB = ib < b.size() && b[ib].top <= y0 ? b[ib].spans : none;
    std::vector<Span> spans = CombineSpans(inA, inB, operation);
    // A strip with nothing kept makes no band, so no band is empty and gaps stay gaps.
    if (spans.empty()) continue;
    // Example: uniting [0,10)×[0,5) with [0,10)×[5,8) gives strips [0,5) and [5,8) with equal
    // spans, joined into one band [0,8) so the form stays unique.
    if (!result.empty() && result.back().bottom == y0 && result.back().spans == spans) {
      result.back().bottom = y1;  // a strip like the one above it joins its band
    } else {
      result.push_back({y0, y1, std::move(spans)});
    }
  }
  bands_ = std::move(result);
}

}  // namespace platform
