#include "platform/program_icon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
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

// One size: a file named by its width, holding that many rows of that many
// premultiplied ARGB32 pixels.
QPixmap ReadPixels(const QString& path, int size) {
  QFile file(path);
  if (size <= 0 || !file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray pixels = file.readAll();
  if (pixels.size() != static_cast<qsizetype>(size) * size * 4) {
    return {};
  }
  const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), size, size, size * 4,
                     QImage::Format_ARGB32_Premultiplied);
  // fromImage copies the pixels, which `pixels` owns.
  return QPixmap::fromImage(image);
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
