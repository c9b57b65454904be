// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/accessible_text_segments.h"

#include <gtest/gtest.h>

#include "support/named_case.h"

// Found by gtest next to the type, for readable failures.
inline void PrintTo(const TextSegment& segment, std::ostream* out) {
  *out << segment.start << ".." << segment.end << " \"" << segment.text.toStdString() << '"';
}

namespace {

enum class Side { kAt, kBefore, kAfter };

struct SegmentCase {
  const char* name;
  const char* text;
  Side side;
  int offset;
  QAccessible::TextBoundaryType boundary;
  TextSegment expected;
};
using named_case::PrintTo;

constexpr auto kChar = QAccessible::CharBoundary;
constexpr auto kWord = QAccessible::WordBoundary;
constexpr auto kSentence = QAccessible::SentenceBoundary;
constexpr auto kLine = QAccessible::LineBoundary;

const SegmentCase kCases[] = {
    // What a screen reader asks when the cursor is moved by word to a box's end.
    {"WordAtTheEndIsTheLastWord", "Not Saved", Side::kAt, 9, kWord, {4, 9, "Saved"}},
    {"WordAtItsStart", "Not Saved", Side::kAt, 0, kWord, {0, 4, "Not "}},
    {"GapBelongsToTheWordBefore", "Not Saved", Side::kAt, 3, kWord, {0, 4, "Not "}},
    {"LeadingSpacesAreTheirOwnWord", "  lead", Side::kAt, 1, kWord, {0, 2, "  "}},
    {"WordBeforeTheEnd", "Not Saved", Side::kBefore, 9, kWord, {0, 4, "Not "}},
    {"WordAfterTheFirst", "Not Saved", Side::kAfter, 0, kWord, {4, 9, "Saved"}},
    {"NoWordAfterTheLast", "Not Saved", Side::kAfter, 9, kWord, {9, 9, ""}},
    {"NoWordBeforeTheFirst", "Not Saved", Side::kBefore, 2, kWord, {0, 0, ""}},
    {"WordInAnEmptyBox", "", Side::kAt, 0, kWord, {0, 0, ""}},
    {"CharacterAtTheEndIsNone", "Not Saved", Side::kAt, 9, kChar, {9, 9, ""}},
    {"LastCharacter", "Not Saved", Side::kAt, 8, kChar, {8, 9, "d"}},
    {"CharacterBeforeTheEnd", "Not Saved", Side::kBefore, 9, kChar, {8, 9, "d"}},
    {"LineBreakEndsASentence", "Two. Lines\nhere", Side::kAt, 15, kSentence, {11, 15, "here"}},
    {"FirstSentence", "Two. Lines\nhere", Side::kAt, 0, kSentence, {0, 5, "Two. "}},
    {"LineWithItsBreak", "Two. Lines\nhere", Side::kAt, 3, kLine, {0, 11, "Two. Lines\n"}},
    {"LineAtTheEnd", "Two. Lines\nhere", Side::kAt, 15, kLine, {11, 15, "here"}},
    {"LineAfterTheFirst", "Two. Lines\nhere", Side::kAfter, 0, kLine, {11, 15, "here"}},
    {"WholeBoxIsOneLine", "Not Saved", Side::kAt, 9, kLine, {0, 9, "Not Saved"}},
    {"OffsetPastTheEnd", "Not Saved", Side::kAt, 10, kWord, {-1, -1, ""}},
    {"NegativeOffset", "Not Saved", Side::kAfter, -3, kWord, {-1, -1, ""}},
};

class TextSegmentsTest : public ::testing::TestWithParam<SegmentCase> {};

}  // namespace

TEST_P(TextSegmentsTest, AnswersTheSegmentAskedFor) {
  const SegmentCase& row = GetParam();
  const QString text = QString::fromUtf8(row.text);
  const TextSegment got = row.side == Side::kAt ? SegmentAt(text, row.offset, row.boundary)
                          : row.side == Side::kBefore
                              ? SegmentBefore(text, row.offset, row.boundary)
                              : SegmentAfter(text, row.offset, row.boundary);
  EXPECT_EQ(got, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Segments, TextSegmentsTest, ::testing::ValuesIn(kCases),
                         named_case::RowName());
