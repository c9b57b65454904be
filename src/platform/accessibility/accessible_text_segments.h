// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QString>

// A stretch of a text as a screen reader asks for it: a character, a word, a
// sentence, a line or the whole text, with its start and end offsets. An
// offset outside the text gives no stretch (start and end -1).
struct TextSegment {
  int start = -1;
  int end = -1;
  QString text;

  bool operator==(const TextSegment&) const = default;
};

// The segment of `boundary` kind that holds `offset`. A word runs from its
// start to the next word's start, so the end of the text belongs to the last
// word; a line ends after its line break; a character at the end is empty.
TextSegment SegmentAt(const QString& text, int offset, QAccessible::TextBoundaryType boundary);
// The segment just before the one at `offset`; empty at the start of the text.
TextSegment SegmentBefore(const QString& text, int offset, QAccessible::TextBoundaryType boundary);
// The segment just after the one at `offset`; empty at the end of the text.
TextSegment SegmentAfter(const QString& text, int offset, QAccessible::TextBoundaryType boundary);
