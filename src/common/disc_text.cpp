// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/disc_text.h"

#include <QList>
#include <QStringView>

QString DiscText::trackTitle(int32_t k) const {
  if (k < 1 || static_cast<std::size_t>(k) > trackTitles.size()) {
    return {};
  }
  return trackTitles[static_cast<std::size_t>(k) - 1];
}

QString DiscText::cleaned(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  qsizetype characters = 0;
  for (const char32_t character : QStringView(text).toUcs4()) {
    if (QChar::category(character) == QChar::Other_Control) {
      continue;
    }
    if (characters == kMaxCharacters) {
      break;
    }
    kept.append(QString::fromUcs4(&character, 1));
    ++characters;
  }
  return kept;
}
