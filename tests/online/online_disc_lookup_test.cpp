// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_disc_lookup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fakes/scripted_background_process.h"
#include "online/lookup_answer.h"
#include "online/online_cache.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

const QString kDiscId = QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
constexpr int64_t kNow = 1799000000;

MusicBrainzToc documentedToc() {
  return *MusicBrainzToc::fromNumbers(
      QStringLiteral("1 6 95462 150 15363 32314 46592 63414 80489").split(' '));
}

LookupAnswer foundAnswer() {
  LookupAnswer answer;
  answer.outcome = LookupAnswer::Outcome::Found;
  answer.discId = kDiscId;
  answer.checkedAtSeconds = kNow;
  answer.title = QStringLiteral("Album");
  answer.artist = QStringLiteral("Artist Found");
  answer.trackTitles = {QStringLiteral("One"), QStringLiteral("Two")};
  return answer;
}

struct LookupFixture : testing::Test {
  OnlineDiscLookup make(bool enabled = true) {
    return OnlineDiscLookup(
        {enabled, QStringLiteral("/opt/sonavel/sonavel-lookup"),
         OnlineCache(folder.path() + QStringLiteral("/sonavel"))},
        helper, [this](const QString& line) { reports << line; }, [this] { return now; });
  }
  OnlineCache cache() const { return OnlineCache(folder.path() + QStringLiteral("/sonavel")); }

  QTemporaryDir folder;
  fakes::ScriptedBackgroundProcess helper;
  QStringList reports;
  int64_t now = kNow;
};

TEST_F(LookupFixture, AsksOnlyOnceTrackOneHasBeenHeardAndTakesTheAnswer) {
  OnlineDiscLookup lookup = make();
  lookup.discFound(QStringLiteral("38000"), documentedToc());
  EXPECT_EQ(helper.starts, 0);
  EXPECT_FALSE(lookup.found());

  lookup.trackOneHeard();
  ASSERT_EQ(helper.starts, 1);
  EXPECT_EQ(helper.lastProgram, QStringLiteral("/opt/sonavel/sonavel-lookup"));
  // The table's numbers, nothing else.
  EXPECT_EQ(helper.lastArguments.join(' '),
            QStringLiteral("--toc 1 6 95462 150 15363 32314 46592 63414 80489"));
  lookup.trackOneHeard();
  EXPECT_EQ(helper.starts, 1);

  const uint64_t before = lookup.generation();
  helper.end(foundAnswer().toText());
  ASSERT_TRUE(lookup.found());
  EXPECT_NE(lookup.generation(), before);
  EXPECT_EQ(lookup.programDiscId(), QStringLiteral("38000"));
  EXPECT_EQ(lookup.found()->names.title, QStringLiteral("Album"));
  EXPECT_EQ(lookup.found()->names.performer, QStringLiteral("Artist Found"));
  EXPECT_EQ(lookup.found()->names.trackTitle(2), QStringLiteral("Two"));
  EXPECT_TRUE(reports.isEmpty());
}

TEST_F(LookupFixture, OffStartsNoHelperAtAll) {
  OnlineDiscLookup lookup = make(false);
  lookup.discFound(QStringLiteral("38000"), documentedToc());
  lookup.trackOneHeard();
  EXPECT_EQ(helper.starts, 0);
}

TEST_F(LookupFixture, AKnownDiscIsNamedFromTheCacheAtOnceAndNotAskedAgain) {
  LookupAnswer kept = foundAnswer();
  kept.checkedAtSeconds = kNow - 400 * 24 * 3600;
  ASSERT_TRUE(cache().keepAnswer(kept));
  ASSERT_TRUE(cache().keepCover(kDiscId, QByteArray::fromHex("ffd8ffd9"), QStringLiteral("jpg")));
  // Even with lookups off: the cache is no connection.
  OnlineDiscLookup lookup = make(false);
  lookup.discFound(QStringLiteral("38000"), documentedToc());
  ASSERT_TRUE(lookup.found());
  EXPECT_EQ(lookup.found()->names.title, QStringLiteral("Album"));
  EXPECT_EQ(lookup.found()->coverFile,
            QDir(folder.path())
                .absoluteFilePath(QStringLiteral("sonavel/") + kDiscId + QStringLiteral(".jpg")));
  OnlineDiscLookup online = make(true);
  online.discFound(QStringLiteral("38000"), documentedToc());
  online.trackOneHeard();
  EXPECT_EQ(helper.starts, 0);
}

TEST_F(LookupFixture, AnUnknownDiscIsAskedAgainOnlyAfterADay) {
  LookupAnswer unknown;
  unknown.discId = kDiscId;
  unknown.checkedAtSeconds = kNow - OnlineCache::kUnknownRetrySeconds + 60;
  ASSERT_TRUE(cache().keepAnswer(unknown));
  {
    OnlineDiscLookup lookup = make();
    lookup.discFound(QStringLiteral("38000"), documentedToc());
    lookup.trackOneHeard();
    EXPECT_EQ(helper.starts, 0);
    EXPECT_FALSE(lookup.found());
  }
  now += 60;
  OnlineDiscLookup later = make();
  later.discFound(QStringLiteral("38000"), documentedToc());
  later.trackOneHeard();
  EXPECT_EQ(helper.starts, 1);
}

// Whatever the helper says that is not a good answer for this disc leaves
// the names as they were (here the defaults) with one stderr line.
struct BadHelperEnd {
  const char* name;
  BackgroundProcess::Ended ended;
};

class LookupKeepsNames : public LookupFixture, public testing::WithParamInterface<BadHelperEnd> {};

TEST_P(LookupKeepsNames, AfterABadEndAndSaysSoOnce) {
  LookupAnswer kept = foundAnswer();
  kept.outcome = LookupAnswer::Outcome::Unknown;
  kept.checkedAtSeconds = kNow - 2 * OnlineCache::kUnknownRetrySeconds;
  ASSERT_TRUE(cache().keepAnswer(kept));
  OnlineDiscLookup lookup = make();
  lookup.discFound(QStringLiteral("38000"), documentedToc());
  lookup.trackOneHeard();
  ASSERT_TRUE(helper.running());
  const uint64_t before = lookup.generation();
  helper.finish(GetParam().ended);
  EXPECT_FALSE(lookup.found());
  EXPECT_EQ(lookup.generation(), before);
  ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
  EXPECT_TRUE(reports.first().startsWith(QStringLiteral("sonavel: no names found online")));
  EXPECT_FALSE(reports.first().contains(QChar(0x202E)));
  EXPECT_LE(reports.first().size(), 300);
}

LookupAnswer otherDisc() {
  LookupAnswer answer = foundAnswer();
  answer.discId = QStringLiteral("I5l9cCSFccLKFEKS.7wqSZAorPU-");
  return answer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupKeepsNames,
    testing::Values(
        BadHelperEnd{"Failed", {true, 1, {}, "no answer from musicbrainz.org: refused\n", {}}},
        BadHelperEnd{"FailedSilently", {true, 1, {}, {}, {}}},
        BadHelperEnd{"Crashed", {false, 0, {}, {}, QStringLiteral("it crashed")}},
        BadHelperEnd{"RanTooLong", {false, 0, {}, {}, QStringLiteral("it ran longer than 90 s")}},
        BadHelperEnd{"NotStarted", {false, 0, {}, {}, QStringLiteral("it could not be started")}},
        BadHelperEnd{"Garbage", {true, 0, "<html>", {}, {}}},
        BadHelperEnd{"Truncated", {true, 0, foundAnswer().toText().left(40), {}, {}}},
        BadHelperEnd{"AnotherDisc", {true, 0, otherDisc().toText(), {}, {}}},
        BadHelperEnd{"Unknown",
                     {true,
                      0,
                      "sonavel-lookup 1\nunknown 49HHV7Eb8UKF3aQiNmu1GR8vKTY-\nchecked 5\nend\n",
                      "no release MusicBrainz knows has 6 tracks\n",
                      {}}},
        BadHelperEnd{"ErrorLineWithBidiOverride",
                     {true,
                      1,
                      {},
                      QString(QStringLiteral("bad \u202e") + QString(5000, 'x')).toUtf8(),
                      {}}}),
    named_case::RowName());

TEST_F(LookupFixture, NamesTakeTheDisplayRulesAndNoMoreTracksThanTheDisc) {
  LookupAnswer odd = foundAnswer();
  odd.title = QStringLiteral("Left \u202eevil\u202c right\x1b[31m");
  odd.artist = QString(10000, QLatin1Char('A'));
  odd.trackTitles = std::vector<QString>(9, QStringLiteral("t"));
  OnlineDiscLookup lookup = make();
  lookup.discFound(QStringLiteral("38000"), documentedToc());
  lookup.trackOneHeard();
  helper.end(odd.toText());
  ASSERT_TRUE(lookup.found());
  const DiscText& names = lookup.found()->names;
  EXPECT_FALSE(names.title.contains(QChar(0x202E)));
  EXPECT_FALSE(names.title.contains(QChar(0x1B)));
  EXPECT_TRUE(names.title.startsWith(QStringLiteral("Left  evil  right")));
  EXPECT_EQ(names.performer.size(), DiscText::kMaxCharacters);
  EXPECT_EQ(names.trackTitles.size(), 6U);
}

TEST_F(LookupFixture, AnAnswerForADiscTakenOutMeanwhileIsDropped) {
  OnlineDiscLookup lookup = make();
  lookup.discFound(QStringLiteral("38000"), documentedToc());
  lookup.trackOneHeard();
  lookup.discFound(QStringLiteral("12000"),
                   *MusicBrainzToc::fromNumbers(QStringLiteral("1 1 1050 150").split(' ')));
  helper.end(foundAnswer().toText());
  EXPECT_FALSE(lookup.found());
  EXPECT_TRUE(reports.isEmpty());
}

TEST(OnlineCacheFile, ThatIsTooLongOrForAnotherDiscIsNoAnswer) {
  QTemporaryDir folder;
  const OnlineCache cache(folder.path());
  ASSERT_TRUE(cache.keepAnswer(otherDisc()));
  // Renamed as if it were this disc's.
  ASSERT_TRUE(QFile::rename(folder.filePath(otherDisc().discId + QStringLiteral(".names")),
                            folder.filePath(kDiscId + QStringLiteral(".names"))));
  EXPECT_FALSE(cache.answer(kDiscId));
  QFile big(folder.filePath(kDiscId + QStringLiteral(".names")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(foundAnswer().toText().replace("end\n",
                                           QByteArray(LookupAnswer::kMaxBytes, ' ') + "\nend\n"));
  big.close();
  EXPECT_FALSE(cache.answer(kDiscId));
  EXPECT_FALSE(cache.answer(QStringLiteral("../../etc/passwd")));
}

}  // namespace
