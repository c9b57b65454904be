// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/lookup_answer.h"

#include <gtest/gtest.h>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

LookupAnswer found() {
  LookupAnswer answer;
  answer.outcome = LookupAnswer::Outcome::Found;
  answer.discId = QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
  answer.checkedAtSeconds = 1799000000;
  answer.title = QStringLiteral("Ærø – 東方");
  answer.artist = QStringLiteral("Stand-in & Friends");
  answer.trackTitles = {QStringLiteral("One"), QString(), QStringLiteral("Three 🎵")};
  return answer;
}

TEST(LookupAnswer, ReadsBackWhatWasWritten) {
  const LookupAnswer answer = found();
  EXPECT_EQ(LookupAnswer::fromText(answer.toText()), answer);
  LookupAnswer unknown;
  unknown.discId = answer.discId;
  unknown.checkedAtSeconds = 42;
  EXPECT_EQ(LookupAnswer::fromText(unknown.toText()), unknown);
}

TEST(LookupAnswer, NamesAreOneLineAndCutWithoutSplittingACharacter) {
  LookupAnswer answer = found();
  answer.title = QStringLiteral("two\nlines\rand\ta\x07") + QChar(0x2028);
  answer.artist = QString(159, QLatin1Char('a')) + QStringLiteral("🎵🎵");
  const std::optional<LookupAnswer> read = LookupAnswer::fromText(answer.toText());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, QStringLiteral("two lines and a  "));
  // 159 letters and the first half of a pair would be 160: the pair goes whole.
  EXPECT_EQ(read->artist, QString(159, QLatin1Char('a')));
  EXPECT_EQ(read->trackTitles.size(), 3U);
}

struct BadAnswer {
  const char* name;
  QByteArray text;
};

class LookupAnswerRefuses : public testing::TestWithParam<BadAnswer> {};

TEST_P(LookupAnswerRefuses, AnythingButAWholeWellFormedAnswer) {
  EXPECT_FALSE(LookupAnswer::fromText(GetParam().text));
}

const QByteArray kHead = "sonavel-lookup 1\nfound 49HHV7Eb8UKF3aQiNmu1GR8vKTY-\nchecked 5\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupAnswerRefuses,
    testing::Values(
        BadAnswer{"Empty", ""}, BadAnswer{"NoEnd", kHead + "title x\n"},
        BadAnswer{"CutMidLine", kHead + "title x\nen"},
        BadAnswer{"OtherVersion",
                  "sonavel-lookup 2\nfound 49HHV7Eb8UKF3aQiNmu1GR8vKTY-\nchecked 5\nend\n"},
        BadAnswer{"NotADiscId", "sonavel-lookup 1\nfound ../../x\nchecked 5\nend\n"},
        BadAnswer{"NoTime", "sonavel-lookup 1\nfound 49HHV7Eb8UKF3aQiNmu1GR8vKTY-\nend\n"},
        BadAnswer{"NegativeTime",
                  "sonavel-lookup 1\nfound 49HHV7Eb8UKF3aQiNmu1GR8vKTY-\nchecked -5\nend\n"},
        BadAnswer{"UnknownKey", kHead + "cover /etc/passwd\nend\n"},
        BadAnswer{"TrackZero", kHead + "track 0 x\nend\n"},
        BadAnswer{"TrackBeyond99", kHead + "track 100 x\nend\n"},
        BadAnswer{"TrackTwice", kHead + "track 1 x\ntrack 1 y\nend\n"},
        BadAnswer{"TrackNumberPadded", kHead + "track 01 x\nend\n"},
        BadAnswer{"TrackWithoutName", kHead + "track 3 \nend\n"},
        BadAnswer{"TrackWithoutNameOrGap", kHead + "track 3\nend\n"},
        BadAnswer{"LineTooLong", kHead + "title " + QByteArray(4096, 'x') + "\nend\n"},
        BadAnswer{"NamesForAnUnknownDisc",
                  "sonavel-lookup 1\nunknown 49HHV7Eb8UKF3aQiNmu1GR8vKTY-\nchecked 5\ntitle "
                  "x\nend\n"}),
    named_case::RowName());

}  // namespace
