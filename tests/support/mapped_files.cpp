// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mapped_files.h"

#include <QByteArray>
#include <QFile>
#include <stdexcept>

std::string MappedFiles(std::initializer_list<const char*> parts) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read /proc/self/maps");
  }
  std::string found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype start = line.indexOf('/');
    if (start < 0) {
      continue;
    }
    const QByteArray path = line.mid(start);
    for (const char* part : parts) {
      if (path.toLower().contains(QByteArray(part).toLower()) &&
          found.find(path.toStdString() + '\n') == std::string::npos) {
        found += path.toStdString() + '\n';
      }
    }
  }
  return found;
}
