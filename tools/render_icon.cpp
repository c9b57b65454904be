// SPDX-License-Identifier: GPL-3.0-or-later
// render-icon: draws an SVG icon into a square picture of the given size, so
// that the installed icon theme, and the program itself, have bitmap sizes
// made from the one drawing we keep.
//
//   render-icon [--raw] SVG SIZE OUT
//
// OUT is a PNG file, or with --raw the bare pixels: SIZE rows of SIZE
// premultiplied RGBA pixels, a byte each for red, green, blue and alpha in that
// order whatever the machine, as the program reads them back without an image
// reader.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>
#include <cstring>

namespace {

bool WriteRawPixels(const QImage& image, const QString& path) {
  QFile file(path);
  const auto bytes = static_cast<qint64>(image.sizeInBytes());
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(reinterpret_cast<const char*>(image.constBits()), bytes) == bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const bool raw = argc == 5 && std::strcmp(argv[1], "--raw") == 0;
  if (raw) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: render-icon [--raw] SVG SIZE OUT\n");
    return 2;
  }
  bool isNumber = false;
  const int size = QString::fromLocal8Bit(argv[2]).toInt(&isNumber);
  if (!isNumber || size < 1 || size > 4096) {
    std::fprintf(stderr, "render-icon: size must be 1 to 4096 pixels, not %s\n", argv[2]);
    return 2;
  }
  QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
  if (!drawing.isValid()) {
    std::fprintf(stderr, "render-icon: %s is not a drawing it can read\n", argv[1]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter);
  }
  const QString out = QString::fromLocal8Bit(argv[3]);
  if (!(raw ? WriteRawPixels(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied), out)
            : image.save(out, "PNG"))) {
    std::fprintf(stderr, "render-icon: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
