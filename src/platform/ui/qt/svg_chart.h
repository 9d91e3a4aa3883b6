// Bar charts drawn with Qt as SVG files a browser shows. This header is free of Qt.
#pragma once

#include <string>

#include "platform/ui/chart.h"
#include "platform/ui/qt/offscreen_app.h"

namespace ui::qt {

class SvgCharts {
 public:
  // The chart as an SVG document (UTF-8); false when Qt could not draw it. Without a Qt
  // application one is made on the offscreen platform and lives as long as this object.
  bool Draw(const BarChart& chart, std::string* svg);

 private:
  OffscreenApplication application_;
};

}  // namespace ui::qt
