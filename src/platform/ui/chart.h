// A grouped bar chart as data: one group of bars per category, one bar per series in each group.
// A backend that can draw draws it (the Qt backend as SVG, see ui/qt/svg_chart.h).
#pragma once

#include <string>
#include <vector>

namespace ui {

struct BarChart {
  std::string title;       // UTF-8, as every text here
  std::string valueLabel;  // the value axis
  std::vector<std::string> categories;
  struct Series {
    std::string name;
    std::vector<double> values;  // one per category; a negative value (or none) draws no bar
  };
  std::vector<Series> series;
  // Dashed lines across the chart at values that mean something (a frame rate that counts).
  struct Reference {
    double value = 0;
    std::string label;
  };
  std::vector<Reference> references;
};

// The top of the value axis: the smallest 1, 2 or 5 times a power of ten that holds the largest
// value (1 when there is no positive value).
double ChartAxisTop(double largest);

}  // namespace ui
