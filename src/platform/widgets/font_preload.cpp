// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/font_preload.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

void PreloadFont(const QFont& font, const QString& text) {
  // Measuring the text lays it out, which loads all that drawing it needs.
  static_cast<void>(QFontMetrics(font).horizontalAdvance(text));
}
