// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/display_text.h"

#include <QFontMetrics>
#include <algorithm>

namespace {

constexpr QChar kEllipsis(0x2026);
// A menu font's average character at 96 dpi (DejaVu Sans and Noto Sans at
// 10 points), for text drawn by another program.
constexpr int kAverageCharacterPixels = 7;

bool IsBidiControl(char16_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool ShownAsBlank(const QChar c) {
  switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return IsBidiControl(c.unicode());
  }
}

// Measuring a huge text takes long: keeps of each end as many characters as
// the room has pixels, more than can be shown, with "…" between.
QString CutToRoom(const QString& text, int widthPixels) {
  const qsizetype keep = std::max(widthPixels, 1);
  if (text.size() <= 2 * keep + 1) {
    return text;
  }
  qsizetype head = keep;
  qsizetype tail = keep;
  if (text.at(head - 1).isHighSurrogate()) {
    --head;
  }
  if (text.at(text.size() - tail).isLowSurrogate()) {
    --tail;
  }
  return text.left(head) + kEllipsis + text.right(tail);
}

QString ElidedInMiddle(const QString& text, const QFontMetrics& metrics, int widthPixels) {
  return metrics.elidedText(CutToRoom(text, widthPixels), Qt::ElideMiddle, widthPixels);
}

QString WithoutMnemonics(QString text) {
  return text.replace(QChar(u'&'), QStringLiteral("&&"));
}

}  // namespace

QString OneLineText(const QString& text) {
  QString line = text;
  std::replace_if(line.begin(), line.end(), ShownAsBlank, QChar(u' '));
  return line;
}

QString ShownOnOneLine(const QString& text, const QFontMetrics& metrics, int widthPixels) {
  return ElidedInMiddle(OneLineText(text), metrics, widthPixels);
}

QString MenuItemText(const QString& caption, const QFontMetrics& metrics, int widthPixels) {
  return WithoutMnemonics(ShownOnOneLine(caption, metrics, widthPixels));
}

QString UnmeasuredMenuItemText(const QString& caption, int widthPixels) {
  return WithoutMnemonics(CutToRoom(OneLineText(caption), widthPixels));
}

QString HostMenuItemText(const QString& caption, int widthPixels) {
  const int charactersPerEnd = widthPixels / (2 * kAverageCharacterPixels);
  return CutToRoom(OneLineText(caption), charactersPerEnd)
      .replace(QChar(u'_'), QStringLiteral("__"));
}
