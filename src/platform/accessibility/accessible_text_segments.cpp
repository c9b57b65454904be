// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/accessible_text_segments.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace {

// Where the segments of a kind begin, ascending, 0 first. Every walk over the
// finder stops at the text's end: past it, the finder answers -1 for ever.
std::vector<int> SegmentStarts(const QString& text, QAccessible::TextBoundaryType boundary) {
  std::vector<int> starts{0};
  const auto length = static_cast<int>(text.size());
  if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
    for (int i = 0; i < length; ++i) {
      if (text.at(i) == QLatin1Char('\n')) {
        starts.push_back(i + 1);
      }
    }
    return starts;
  }
  if (boundary == QAccessible::NoBoundary) {
    return starts;
  }
  const QTextBoundaryFinder::BoundaryType type =
      boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
      : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                              : QTextBoundaryFinder::Sentence;
  QTextBoundaryFinder finder(type, text);
  for (qsizetype at = finder.toNextBoundary(); at > 0 && at < length;
       at = finder.toNextBoundary()) {
    // Words start where one begins; the ends of words and the gaps between
    // them belong to the word before.
    if (type != QTextBoundaryFinder::Word ||
        finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)) {
      starts.push_back(static_cast<int>(at));
    }
  }
  return starts;
}

TextSegment Segment(const QString& text, int start, int end) {
  return {start, end, text.mid(start, end - start)};
}

}  // namespace

TextSegment SegmentAt(const QString& text, int offset, QAccessible::TextBoundaryType boundary) {
  const auto length = static_cast<int>(text.size());
  if (offset < 0 || offset > length) {
    return {};
  }
  if (boundary == QAccessible::CharBoundary && offset == length) {
    return Segment(text, length, length);
  }
  const std::vector<int> starts = SegmentStarts(text, boundary);
  const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
  const int start = *(next - 1);
  return Segment(text, start, next == starts.end() ? length : *next);
}

TextSegment SegmentBefore(const QString& text, int offset, QAccessible::TextBoundaryType boundary) {
  TextSegment at = SegmentAt(text, offset, boundary);
  if (at.start < 0) {
    return at;
  }
  if (at.start == 0) {
    return Segment(text, 0, 0);
  }
  return SegmentAt(text, at.start - 1, boundary);
}

TextSegment SegmentAfter(const QString& text, int offset, QAccessible::TextBoundaryType boundary) {
  TextSegment at = SegmentAt(text, offset, boundary);
  const auto length = static_cast<int>(text.size());
  if (at.start < 0) {
    return at;
  }
  if (at.end >= length) {
    return Segment(text, length, length);
  }
  return SegmentAt(text, at.end, boundary);
}
