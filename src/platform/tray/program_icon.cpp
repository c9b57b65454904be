// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/program_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <stdexcept>

namespace {

QString ResourceFolder(ProgramIconName name) {
  switch (name) {
    case ProgramIconName::kSonavel:
      return QStringLiteral(":/icons/sonavel");
    case ProgramIconName::kNoDisc:
      return QStringLiteral(":/icons/nocd");
  }
  throw std::invalid_argument("no such program icon");
}

// One size: a resource named by its width, holding that many rows of that
// many premultiplied RGBA pixels, a byte each for red, green, blue and alpha
// in that order on any machine. It is stored uncompressed and read where the
// program holds it, without a file or a copy in between.
QPixmap ReadPixels(const QString& path, int size) {
  const QResource resource(path);
  if (size <= 0 || !resource.isValid() ||
      resource.compressionAlgorithm() != QResource::NoCompression ||
      resource.size() != static_cast<qint64>(size) * size * 4) {
    return {};
  }
  const QImage image(resource.data(), size, size, qsizetype{size} * 4,
                     QImage::Format_RGBA8888_Premultiplied);
  return QPixmap::fromImage(image);  // copies the pixels into the display's order
}

}  // namespace

QIcon ProgramIcon(ProgramIconName name) {
  const QDir folder(ResourceFolder(name));
  QIcon icon;
  for (const QString& entry : folder.entryList(QDir::Files)) {
    const QPixmap pixmap = ReadPixels(folder.filePath(entry), entry.toInt());
    if (!pixmap.isNull()) {
      icon.addPixmap(pixmap);
    }
  }
  return icon;
}

QPixmap ProgramPicture(ProgramIconName name, QSize size) {
  const qreal ratio = QGuiApplication::instance() != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  const QSize pixels = size * ratio;
  // The smallest drawn size that covers the picture, else the largest.
  const QDir folder(ResourceFolder(name));
  int chosen = 0;
  for (const QString& entry : folder.entryList(QDir::Files)) {
    const int drawn = entry.toInt();
    const bool covers = drawn >= pixels.width() && drawn >= pixels.height();
    const bool chosenCovers = chosen >= pixels.width() && chosen >= pixels.height();
    if (chosen == 0 || (covers && (!chosenCovers || drawn < chosen)) ||
        (!covers && !chosenCovers && drawn > chosen)) {
      chosen = drawn;
    }
  }
  QPixmap picture = ReadPixels(folder.filePath(QString::number(chosen)), chosen);
  if (!picture.isNull() && picture.size() != pixels) {
    picture = picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  picture.setDevicePixelRatio(ratio);
  return picture;
}
