// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainz_answers.h"

#include <gtest/gtest.h>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

// The rule for a disc that several releases carry, case by case.
struct PickCase {
  const char* name;
  std::vector<ReleaseCandidate> candidates;
  int32_t discTracks;
  std::optional<size_t> picked;
};

class ReleasePick : public testing::TestWithParam<PickCase> {};

TEST_P(ReleasePick, FollowsTheStatedRule) {
  EXPECT_EQ(PickReleaseCandidate(GetParam().candidates, GetParam().discTracks), GetParam().picked);
}

const QString kDiscId = QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
const QString kA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000000");
const QString kB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000000");

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleasePick,
    testing::Values(
        PickCase{"OnlyTheTrackCountMatching",
                 {{kA, "1990", 1, 11}, {kB, "2000", 1, 12}, {kA, "1980", 1, 13}},
                 12,
                 1},
        PickCase{"NoneMatching", {{kA, "1990", 1, 11}, {kB, "2000", 1, 13}}, 12, std::nullopt},
        PickCase{"NoCandidates", {}, 12, std::nullopt},
        PickCase{"EarliestDate", {{kA, "2001-02-03", 1, 9}, {kB, "1999-12-31", 1, 9}}, 9, 1},
        PickCase{"YearBeforeLaterFullDate", {{kA, "1992-01-01", 1, 9}, {kB, "1991", 1, 9}}, 9, 1},
        PickCase{"DatedBeforeUndated", {{kA, "", 1, 9}, {kB, "2020", 1, 9}}, 9, 1},
        PickCase{"SameDateSmallestReleaseId", {{kB, "2000", 1, 9}, {kA, "2000", 1, 9}}, 9, 1},
        PickCase{"SameReleaseLowestMedium", {{kA, "2000", 2, 9}, {kA, "2000", 1, 9}}, 9, 1},
        PickCase{"SecondMediumOfASet", {{kA, "2000", 1, 10}, {kA, "2000", 2, 9}}, 9, 1},
        PickCase{"TheMediumThatListsTheDiscOfASetAlike",
                 {{kA, "2000", 1, 9, false}, {kA, "2000", 2, 9, true}},
                 9,
                 1},
        PickCase{"ListingTheDiscBeforeAnEarlierDate",
                 {{kA, "1980", 1, 9, false}, {kB, "2000", 1, 9, true}},
                 9,
                 1},
        PickCase{"ListingTheDiscButAnotherTrackCount",
                 {{kA, "1980", 1, 9, false}, {kB, "2000", 1, 10, true}},
                 9,
                 0}),
    named_case::RowName());

// A disc ID lookup's answer as MusicBrainz documents it (fields the lookup
// does not read left out, as in its own examples).
const QByteArray kDiscAnswer = R"json({
  "id": "49HHV7Eb8UKF3aQiNmu1GR8vKTY-",
  "offset-count": 2,
  "sectors": 95462,
  "offsets": [150, 15363],
  "releases": [
    {
      "id": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
      "title": "Later Pressing",
      "date": "2004-05-06",
      "artist-credit": [{"name": "Someone", "joinphrase": "", "artist": {"id": "x", "name": "Someone"}}],
      "media": [{"position": 1, "format": "CD", "track-count": 2,
                 "discs": [{"id": "49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],
                 "tracks": [{"position": 1, "number": "1", "title": "x", "recording": {"title": "x"}},
                            {"position": 2, "number": "2", "title": "y", "recording": {"title": "y"}}]}]
    },
    {
      "id": "76df3287-6cda-33eb-8e9a-044b5e15ffdd",
      "title": "First Pressing",
      "date": "1991-09-24",
      "artist-credit": [
        {"name": "Anna", "joinphrase": " feat. ", "artist": {"id": "a", "name": "Anna"}},
        {"name": "Bert", "joinphrase": "", "artist": {"id": "b", "name": "Bert"}}],
      "media": [{"position": 1, "format": "CD", "track-count": 2,
                 "discs": [{"id": "49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],
                 "tracks": [{"position": 2, "number": "2", "title": "Second", "recording": {"title": "Second (rec)"}},
                            {"position": 1, "number": "1", "title": "", "recording": {"title": "First (rec)"}}]}]
    }
  ]
})json";

TEST(DiscAnswer, NamesTheEarliestReleaseWithItsCreditsAndTracksInOrder) {
  DiscAnswerProblem problem = DiscAnswerProblem::NotJson;
  const std::optional<PickedRelease> picked = ReadDiscAnswer(kDiscAnswer, kDiscId, 2, problem);
  ASSERT_TRUE(picked);
  EXPECT_EQ(problem, DiscAnswerProblem::None);
  EXPECT_EQ(picked->releaseId, QStringLiteral("76df3287-6cda-33eb-8e9a-044b5e15ffdd"));
  EXPECT_EQ(picked->title, QStringLiteral("First Pressing"));
  EXPECT_EQ(picked->artist, QStringLiteral("Anna feat. Bert"));
  // Sorted by position; a track without its own title takes its recording's.
  EXPECT_EQ(picked->trackTitles,
            (std::vector<QString>{QStringLiteral("First (rec)"), QStringLiteral("Second")}));
}

TEST(DiscAnswer, ReadsATableOfContentsMatchTheSameWay) {
  QByteArray tocAnswer = kDiscAnswer;
  tocAnswer.replace(R"("id": "49HHV7Eb8UKF3aQiNmu1GR8vKTY-",)",
                    R"("release-count": 2, "release-offset": 0,)");
  DiscAnswerProblem problem = DiscAnswerProblem::NotJson;
  const std::optional<PickedRelease> picked = ReadDiscAnswer(tocAnswer, kDiscId, 2, problem);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->title, QStringLiteral("First Pressing"));
}

TEST(DiscAnswer, NamesTheDiscOfASetByTheMediumThatListsIt) {
  const QByteArray set = R"json({
    "id": "49HHV7Eb8UKF3aQiNmu1GR8vKTY-",
    "releases": [{
      "id": "76df3287-6cda-33eb-8e9a-044b5e15ffdd", "title": "Set", "date": "2001",
      "artist-credit": [{"name": "Band", "joinphrase": ""}],
      "media": [
        {"position": 1, "track-count": 1, "discs": [{"id": "I5l9cCSFccLKFEKS.7wqSZAorPU-"}],
         "tracks": [{"position": 1, "title": "Disc One Song"}]},
        {"position": 2, "track-count": 1, "discs": [{"id": "49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],
         "tracks": [{"position": 1, "title": "Disc Two Song"}]}]
    }]
  })json";
  DiscAnswerProblem problem = DiscAnswerProblem::NotJson;
  const std::optional<PickedRelease> picked = ReadDiscAnswer(set, kDiscId, 1, problem);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->trackTitles, std::vector<QString>{QStringLiteral("Disc Two Song")});
}

struct BadDiscAnswer {
  const char* name;
  QByteArray json;
  int32_t discTracks;
  DiscAnswerProblem problem;
};

class DiscAnswerRefuses : public testing::TestWithParam<BadDiscAnswer> {};

TEST_P(DiscAnswerRefuses, GivingNoNamesAndSayingWhy) {
  DiscAnswerProblem problem = DiscAnswerProblem::None;
  EXPECT_FALSE(ReadDiscAnswer(GetParam().json, kDiscId, GetParam().discTracks, problem));
  EXPECT_EQ(problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscAnswerRefuses,
    testing::Values(
        BadDiscAnswer{"Malformed", R"({"releases": [ {"id": oops ])", 2,
                      DiscAnswerProblem::NotJson},
        BadDiscAnswer{"Truncated", kDiscAnswer.left(kDiscAnswer.size() / 2), 2,
                      DiscAnswerProblem::NotJson},
        BadDiscAnswer{"AnArray", "[1, 2]", 2, DiscAnswerProblem::NotJson},
        BadDiscAnswer{"Empty", "", 2, DiscAnswerProblem::NotJson},
        BadDiscAnswer{"ErrorObject", R"({"error": "Not Found"})", 2, DiscAnswerProblem::NoRelease},
        BadDiscAnswer{"ReleasesNotAnArray", R"({"releases": "many"})", 2,
                      DiscAnswerProblem::NoRelease},
        BadDiscAnswer{"FewerTracksThanTheDisc", kDiscAnswer, 3,
                      DiscAnswerProblem::NoMatchingMedium},
        BadDiscAnswer{"MoreTracksThanTheDisc", kDiscAnswer, 1, DiscAnswerProblem::NoMatchingMedium},
        BadDiscAnswer{"MediaWithoutTracks", R"({"releases": [{"id": "x", "media": [{}]}]})", 2,
                      DiscAnswerProblem::NoMatchingMedium}),
    named_case::RowName());

TEST(RedirectTarget, FollowsOnlyToHttpAndNeverDownFromHttps) {
  const QUrl archive(QStringLiteral("https://coverartarchive.org/release/x/front-250"));
  EXPECT_EQ(RedirectTarget(archive, "https://archive.org/download/mbid-x/x-250.jpg"),
            QUrl(QStringLiteral("https://archive.org/download/mbid-x/x-250.jpg")));
  EXPECT_EQ(RedirectTarget(archive, "/images/x.jpg"),
            QUrl(QStringLiteral("https://coverartarchive.org/images/x.jpg")));
  EXPECT_FALSE(RedirectTarget(archive, "http://archive.org/x.jpg"));
  EXPECT_FALSE(RedirectTarget(archive, "file:///etc/passwd"));
  EXPECT_FALSE(RedirectTarget(archive, "ftp://archive.org/x.jpg"));
  EXPECT_FALSE(RedirectTarget(archive, ""));
  EXPECT_FALSE(RedirectTarget(archive, QByteArray(5000, 'a')));
  const QUrl local(QStringLiteral("http://127.0.0.1:8080/release/x/front-250"));
  EXPECT_EQ(RedirectTarget(local, "http://127.0.0.1:8080/images/x.jpg"),
            QUrl(QStringLiteral("http://127.0.0.1:8080/images/x.jpg")));
}

TEST(RetryAfter, TakesWholeSecondsWithinTheBoundOnly) {
  EXPECT_EQ(RetryAfterSeconds("1", 30), 1);
  EXPECT_EQ(RetryAfterSeconds(" 30 ", 30), 30);
  EXPECT_EQ(RetryAfterSeconds("0", 30), 0);
  EXPECT_FALSE(RetryAfterSeconds("31", 30));
  EXPECT_FALSE(RetryAfterSeconds("-1", 30));
  EXPECT_FALSE(RetryAfterSeconds("1.5", 30));
  EXPECT_FALSE(RetryAfterSeconds("Wed, 21 Oct 2015 07:28:00 GMT", 30));
  EXPECT_FALSE(RetryAfterSeconds("99999999999999", 30));
  EXPECT_FALSE(RetryAfterSeconds("", 30));
}

TEST(CoverImage, IsTakenOnlyWhenItsBytesAreAJpegOrAPng) {
  EXPECT_EQ(CoverImageTypeOf(QByteArray::fromHex("ffd8ffe000104a464946ffd9")),
            CoverImageType::Jpeg);
  EXPECT_EQ(CoverImageTypeOf(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000")),
            CoverImageType::Png);
  EXPECT_EQ(CoverImageTypeOf("<html><body>Not here</body></html>"), CoverImageType::NotAnImage);
  // A JPEG cut off before its end marker.
  EXPECT_EQ(CoverImageTypeOf(QByteArray::fromHex("ffd8ffe000104a464946")),
            CoverImageType::NotAnImage);
  EXPECT_EQ(CoverImageTypeOf(QByteArray::fromHex("89504e470d0a1a0a")), CoverImageType::NotAnImage);
  EXPECT_EQ(CoverImageTypeOf(""), CoverImageType::NotAnImage);
}

}  // namespace
