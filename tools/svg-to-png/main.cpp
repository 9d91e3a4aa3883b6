// svg-to-png INPUT.svg SIZE OUTPUT.png
// Draws the picture, keeping its proportions and centred, on a transparent square of SIZE x SIZE
// pixels and writes it as a PNG file (replaced whole: written beside its target, then renamed).
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: svg-to-png INPUT.svg SIZE OUTPUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size <= 0 || size > 4096) {
    std::fprintf(stderr, "svg-to-png: bad size %s\n", argv[2]);
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "svg-to-png: cannot read %s\n", argv[1]);
    return 1;
  }
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  QSaveFile out(QString::fromLocal8Bit(argv[3]));
  if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
    std::fprintf(stderr, "svg-to-png: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
