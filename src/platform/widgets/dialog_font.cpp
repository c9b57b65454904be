// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/dialog_font.h"

#include <QStringList>

QFont DialogFont(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans Condensed")});
  font.setPointSizeF(8.25);
  font.setBold(bold);
  return font;
}
