// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue_test_support.h"

#include <QFile>

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
