// svg-to-pbm INPUT.svg WIDTH HEIGHT OUTPUT.pbm
// Draws the picture, keeping its proportions and centred, on white at WIDTH x HEIGHT and writes
// it as a binary PBM: a pixel darker than middle grey is black (a set bit).
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: svg-to-pbm INPUT.svg WIDTH HEIGHT OUTPUT.pbm\n");
    return 2;
  }
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    std::fprintf(stderr, "svg-to-pbm: bad size %s x %s\n", argv[2], argv[3]);
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "svg-to-pbm: cannot read %s\n", argv[1]);
    return 1;
  }
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    renderer.render(&painter);
  }
  std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  const int rowBytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::string row(static_cast<size_t>(rowBytes), '\0');
    for (int x = 0; x < width; ++x) {
      if (qGray(image.pixel(x, y)) < 128) row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
    pbm += row;
  }
  QFile out(QString::fromLocal8Bit(argv[4]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(pbm.data(), static_cast<qint64>(pbm.size())) != static_cast<qint64>(pbm.size())) {
    std::fprintf(stderr, "svg-to-pbm: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
