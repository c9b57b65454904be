// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/display_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

namespace {

bool WellFormedUtf16(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate()) {
      if (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()) {
        return false;
      }
      ++i;
    } else if (text.at(i).isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(DisplayTextTest, ControlCharactersBecomeBlanksAndEverythingElseStays) {
  const struct {
    const char* what;
    QString text;
    QString line;
  } cases[] = {
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a b c d"},
      {"other C0 and C1 codes", QStringLiteral("a\u0001b\u007Fc\u0085d"), "a b c d"},
      {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), "a b c"},
      {"bidirectional overrides and isolates", QStringLiteral("a\u202Eb\u2067c\u2069d"), "a b c d"},
      {"letters, marks, joiners and emoji", QStringLiteral("Café Ñ \u200D \U0001F3B5 & <b>"),
       QStringLiteral("Café Ñ \u200D \U0001F3B5 & <b>")},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(OneLineText(each.text), each.line) << each.what;
  }
}

TEST(DisplayTextTest, LongTextIsCutInTheMiddleToTheRoomGiven) {
  const QFontMetrics metrics(QApplication::font());
  const QString note = QStringLiteral("\U0001F3B5");
  for (const int width : {41, 100, 301}) {
    SCOPED_TRACE(width);
    const QString text = "Start " + note.repeated(5000) + " End";

    const QString shown = ShownOnOneLine(text, metrics, width);

    EXPECT_TRUE(shown.startsWith(QStringLiteral("St")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("nd")));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(WellFormedUtf16(shown));
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
  }
  EXPECT_EQ(MenuItemText("Rock & Roll", metrics, 1000), QStringLiteral("Rock && Roll"));
}

TEST(DisplayTextTest, HugeTextOfInvisibleCharactersIsNotCutWithinACharacter) {
  // Zero-width characters take no room, so the ends kept of a huge text may
  // fit whole; a character of two UTF-16 units sits right at each end's cut.
  const QFontMetrics metrics(QApplication::font());
  const QString note = QStringLiteral("\U0001F3B5");
  const QString invisible = QStringLiteral("\u200B");
  const int width = 100;
  const QString end = invisible.repeated(width - 1) + note;
  const QString text = end + invisible.repeated(100000) + note + invisible.repeated(width - 1);
  ASSERT_LT(metrics.horizontalAdvance(end + QChar(0x2026) + note), width);

  const QString shown = ShownOnOneLine(text, metrics, width);

  EXPECT_TRUE(WellFormedUtf16(shown));
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_LT(shown.size(), 2 * width + 2);
}
