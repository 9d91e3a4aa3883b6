/*
 * Draws a BarChart into an in-memory SVG document with QPainter on a QSvgGenerator. The page size
 * comes from the number of categories, series and reference lines. Grid lines and axis numbers are
 * drawn first, then the bars, then the dashed reference lines over them, and finally the legend to
 * the right of the plot. The painter has to end before the buffer holds the finished document.
 */
#include "platform/ui/qt/svg_chart.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

namespace ui::qt {
namespace {

// Colours told apart easily, also when printed in grey (after the Okabe-Ito and Tableau sets).
const QColor kSeriesColours[] = {QColor(0, 114, 178),   QColor(230, 159, 0),   QColor(0, 158, 115),
                                 QColor(204, 121, 167), QColor(86, 180, 233),  QColor(213, 94, 0),
                                 QColor(240, 228, 66),  QColor(120, 120, 120), QColor(140, 86, 75),
                                 QColor(23, 190, 207)};

QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A value on the axis: whole numbers without decimals.
QString AxisNumber(double value) {
  // For example, 250 gives "250" and 2.5 gives "2.5"; other fractions keep up to four significant
  // digits.
  return value == std::floor(value) ? QString::number(static_cast<qlonglong>(value))
                                    : QString::number(value, 'g', 4);
}

}  // namespace

bool SvgCharts::Draw(const BarChart& chart, std::string* svg) {
  // Makes sure a Qt application exists before any QFont or QPainter is used.
  application_.Ensure();

  // The layout, in SVG user units (pixels at 100%).
  const int categories = std::max<int>(1, static_cast<int>(chart.categories.size()));
  // At least one of each keeps the group and bar widths below from dividing by zero when the chart
  // is empty.
  const int series = std::max<int>(1, static_cast<int>(chart.series.size()));
  const int legendWidth = 380;
  const int left = 70, top = 50, bottom = 50;
  // Each category gets 14 per series plus 24 of spacing. With 20 categories and 3 series that is
  // 1320; narrow charts keep 480.
  const int plotWidth = std::max(480, categories * (series * 14 + 24));
  // A title row plus 18 per legend row. For 3 series and 1 reference that is 96, so the 320
  // minimum stands.
  const int legendHeight = 24 + (series + static_cast<int>(chart.references.size())) * 18;
  const int plotHeight = std::max(320, legendHeight);
  const int width = left + plotWidth + 20 + legendWidth;
  const int height = top + plotHeight + bottom;

  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(QSize(width, height));
  generator.setViewBox(QRect(0, 0, width, height));
  generator.setResolution(96);  // a user unit is a CSS pixel
  generator.setTitle(Text(chart.title));
  generator.setDescription(Text(chart.valueLabel));

  QPainter painter;
  if (!painter.begin(&generator)) return false;
  // Without this fill the SVG would have no background.
  painter.fillRect(QRect(0, 0, width, height), Qt::white);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  painter.setFont(font);
  // Metrics of the 12-pixel font, which is the one the legend text is drawn in, so the elided text
  // fits its row.
  const QFontMetrics metrics(font);

  QFont titleFont = font;
  titleFont.setPixelSize(15);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 8, left + plotWidth, 24), Qt::AlignCenter, Text(chart.title));
  painter.setFont(font);

  // Starting at 0 keeps zero on the axis even when every value is negative or missing.
  double largest = 0;
  for (const BarChart::Reference& r : chart.references) largest = std::max(largest, r.value);
  for (const BarChart::Series& s : chart.series)
    for (double v : s.values)
      if (std::isfinite(v)) largest = std::max(largest, v);
  const double axisTop = ChartAxisTop(largest);

  // Grid lines and the value axis's numbers: five steps.
  const int plotBottom = top + plotHeight;
  for (int step = 0; step <= 5; ++step) {
    const double value = axisTop * step / 5;
    // With plotHeight 320 the lines are 64 apart, and step 0 is the black base line.
    const int y = plotBottom - static_cast<int>(std::lround(plotHeight * step / 5.0));
    painter.setPen(QPen(step == 0 ? QColor(0, 0, 0) : QColor(220, 220, 220), 1));
    painter.drawLine(left, y, left + plotWidth, y);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, y - 8, left - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                     AxisNumber(value));
  }
  painter.save();
  // After the translation and rotation the label rectangle is centred on the new origin, so the
  // text reads upwards along the left edge, halfway up the plot.
  painter.translate(16, top + plotHeight / 2);
  painter.rotate(-90);
  painter.drawText(QRect(-plotHeight / 2, -10, plotHeight, 20), Qt::AlignCenter,
                   Text(chart.valueLabel));
  painter.restore();

  // The bars, group by group.
  const double groupWidth = static_cast<double>(plotWidth) / categories;
  // Each group gives 80% of its width to its bars, with 10% margins on each side. Each bar is
  // drawn at 90% of its slot, which leaves a gap between neighbours.
  const double barWidth = groupWidth * 0.8 / series;
  for (int c = 0; c < static_cast<int>(chart.categories.size()); ++c) {
    const double groupLeft = left + c * groupWidth + groupWidth * 0.1;
    for (int s = 0; s < static_cast<int>(chart.series.size()); ++s) {
      const std::vector<double>& values = chart.series[s].values;
      // A series with fewer values than there are categories simply has no bar there.
      if (c >= static_cast<int>(values.size())) continue;
      const double value = values[c];
      if (!std::isfinite(value) || value < 0) continue;
      // Values above the axis top are cut off at the top of the plot.
      const double barHeight = plotHeight * std::min(value, axisTop) / axisTop;
      const QRectF bar(groupLeft + s * barWidth, plotBottom - barHeight, barWidth * 0.9, barHeight);
      painter.fillRect(bar, kSeriesColours[s % std::size(kSeriesColours)]);
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(left + c * groupWidth, plotBottom + 4, groupWidth, 20),
                     Qt::AlignHCenter | Qt::AlignTop, Text(chart.categories[c]));
  }

  // The reference lines over the bars; the legend names them.
  const QPen referencePen(QColor(200, 0, 0), 1.5, Qt::DashLine);
  for (const BarChart::Reference& r : chart.references) {
    // The negated test also skips NaN, and lines that would fall outside the plot are not drawn.
    if (!(r.value > 0) || r.value > axisTop) continue;
    const double y = plotBottom - plotHeight * r.value / axisTop;
    painter.setPen(referencePen);
    painter.drawLine(QPointF(left, y), QPointF(left + plotWidth, y));
  }

  // The legend: a swatch and the series' name, cut to the legend's width; then the reference
  // lines.
  const int legendLeft = left + plotWidth + 20;
  int row = 0;
  // Draws one legend row and moves row down by 18. Names longer than 356 pixels are cut with an
  // ellipsis.
  auto legendText = [&](const std::string& text) {
    painter.setPen(Qt::black);
    painter.drawText(QRect(legendLeft + 18, top + 2 + row * 18, legendWidth - 24, 16),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(Text(text), Qt::ElideRight, legendWidth - 24));
    ++row;
  };
  for (int s = 0; s < static_cast<int>(chart.series.size()); ++s) {
    // The swatch sits 2 below the text row's top, so the 12-pixel square is centred on the row's
    // 16 pixels.
    painter.fillRect(QRect(legendLeft, top + 4 + row * 18, 12, 12),
                     kSeriesColours[s % std::size(kSeriesColours)]);
    legendText(chart.series[s].name);
  }
  for (const BarChart::Reference& r : chart.references) {
    painter.setPen(referencePen);
    // The short dashed sample is drawn through the middle of its legend row.
    const int y = top + 10 + row * 18;
    painter.drawLine(legendLeft, y, legendLeft + 12, y);
    legendText(r.label);
  }
  // Only after end() is the document fully written to the buffer; an empty result also counts as
  // failure.
  if (!painter.end()) return false;
  const QByteArray bytes = buffer.data();
  svg->assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return !svg->empty();
}

}  // namespace ui::qt
