// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/number_text.h"

QString NumberText(int64_t n) {
  if (n < 0) {
    return QString::number(n);
  }
  return QLatin1Char(' ') + QString::number(n);
}
