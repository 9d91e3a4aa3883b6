/*
 * Rounds a largest value up to a 1-2-5 step: 37 starts at step 10, where 10 and 20 fall short and
 * 50 holds.
 */
#include "platform/ui/chart.h"

#include <cmath>

namespace ui {

double ChartAxisTop(double largest) {
  // !(largest > 0) also catches NaN.
  if (!(largest > 0) || !std::isfinite(largest)) return 1;
  double step = std::pow(10.0, std::floor(std::log10(largest)));
  for (;;) {
    for (double factor : {1.0, 2.0, 5.0})
      if (factor * step >= largest * (1 - 1e-12)) return factor * step;
    step *= 10;
  }
}

}  // namespace ui
