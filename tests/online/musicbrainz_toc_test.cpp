// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/musicbrainz_toc.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// The audio CD of MusicBrainz's "Disc ID Calculation" page: six tracks at
// LBA 0, 15213, 32164, 46442, 63264 and 80339, the lead-out at 95312.
std::vector<MusicBrainzToc::DiscTrack> documentedDisc() {
  return {{0, true}, {15213, true}, {32164, true}, {46442, true}, {63264, true}, {80339, true}};
}

TEST(MusicBrainzDiscId, IsTheOneMusicBrainzDocumentsForItsExampleDisc) {
  const std::optional<MusicBrainzToc> toc = MusicBrainzToc::fromDisc(documentedDisc(), 95312);
  ASSERT_TRUE(toc);
  // The numbers the page derives, each with the 150-sector lead-in.
  EXPECT_EQ(toc->numbers().join(QLatin1Char(' ')),
            QStringLiteral("1 6 95462 150 15363 32314 46592 63414 80489"));
  EXPECT_EQ(MusicBrainzDiscId(*toc), QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-"));
}

TEST(MusicBrainzDiscId, LeavesOutADataTrackAfterTheAudioAndEndsTheSessionBeforeIt) {
  std::vector<MusicBrainzToc::DiscTrack> enhanced = documentedDisc();
  enhanced.push_back({95312 + 11400, false});
  const std::optional<MusicBrainzToc> toc =
      MusicBrainzToc::fromDisc(enhanced, 95312 + 11400 + 30000);
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->lastTrack, 6);
  EXPECT_EQ(toc->leadOut, 95462);
  EXPECT_EQ(MusicBrainzDiscId(*toc), QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-"));
}

TEST(MusicBrainzToc, RefusesDiscsWithoutAudioOrWithAudioOnBothSidesOfData) {
  EXPECT_FALSE(MusicBrainzToc::fromDisc({{0, false}}, 1000));
  EXPECT_FALSE(MusicBrainzToc::fromDisc({{0, true}, {500, false}, {900, true}}, 2000));
  EXPECT_FALSE(MusicBrainzToc::fromDisc({}, 2000));
}

TEST(MusicBrainzToc, ReadsBackOnlyNumbersOfATableAndNothingElse) {
  const MusicBrainzToc toc = *MusicBrainzToc::fromDisc(documentedDisc(), 95312);
  EXPECT_EQ(MusicBrainzToc::fromNumbers(toc.numbers()), toc);
  const std::vector<QStringList> wrong = {
      {},
      QStringLiteral("1 6 95462 150").split(' '),      // too few starts
      QStringLiteral("1 1 95462 150 300").split(' '),  // too many starts
      QStringLiteral("2 1 95462 150").split(' '),      // last before first
      QStringLiteral("1 2 95462 300 150").split(' '),  // descending
      QStringLiteral("1 1 100 150").split(' '),        // lead-out first
      QStringLiteral("1 1 95462 +150").split(' '),     // not plain digits
      QStringLiteral("1 1 95462 15x").split(' '),
      QStringLiteral("1 1 95462 -150").split(' '),
      {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("9e9"), QStringLiteral("150")},
  };
  for (const QStringList& numbers : wrong) {
    EXPECT_FALSE(MusicBrainzToc::fromNumbers(numbers)) << numbers.join(' ').toStdString();
  }
}

// Generated discs: what libdiscid holds after being given our numbers is
// the disc as we read it, track by track, and its ID is ours.
TEST(MusicBrainzDiscId, GeneratedDiscsAreReadByLibdiscidAsWeGaveThem) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 200; ++round) {
    const int count = std::uniform_int_distribution<int>(1, 99)(random);
    std::vector<MusicBrainzToc::DiscTrack> tracks;
    int32_t lsn = std::uniform_int_distribution<int32_t>(0, 300)(random);
    for (int k = 0; k < count; ++k) {
      tracks.push_back({lsn, true});
      // At most 80 minutes in all, as a CD holds.
      lsn += std::uniform_int_distribution<int32_t>(75 * 4, 75 * 4800 / count)(random);
    }
    const bool enhanced = round % 5 == 0;
    if (enhanced) {
      tracks.push_back({lsn + 11400, false});
    }
    const int32_t leadOutLsn = enhanced ? lsn + 11400 + 20000 : lsn;
    const std::optional<MusicBrainzToc> toc = MusicBrainzToc::fromDisc(tracks, leadOutLsn);
    ASSERT_TRUE(toc);

    const std::unique_ptr<DiscId, decltype(&discid_free)> disc(discid_new(), &discid_free);
    std::vector<int> offsets(100, 0);
    offsets[0] = toc->leadOut;
    for (int k = 1; k <= count; ++k) {
      offsets[static_cast<size_t>(k)] = toc->trackStarts[static_cast<size_t>(k - 1)];
    }
    ASSERT_NE(discid_put(disc.get(), 1, count, offsets.data()), 0);
    EXPECT_EQ(discid_get_last_track_num(disc.get()), count);
    EXPECT_EQ(discid_get_sectors(disc.get()), lsn + 150);
    for (int k = 1; k <= count; ++k) {
      const MusicBrainzToc::DiscTrack& track = tracks[static_cast<size_t>(k - 1)];
      const int32_t end = k < count ? tracks[static_cast<size_t>(k)].startLsn : lsn;
      ASSERT_EQ(discid_get_track_offset(disc.get(), k), track.startLsn + 150);
      ASSERT_EQ(discid_get_track_length(disc.get(), k), end - track.startLsn);
    }
    EXPECT_EQ(QString::fromLatin1(discid_get_toc_string(disc.get())),
              toc->numbers().join(QLatin1Char(' ')));
    EXPECT_EQ(MusicBrainzDiscId(*toc), QString::fromLatin1(discid_get_id(disc.get())));
    EXPECT_TRUE(IsMusicBrainzDiscId(MusicBrainzDiscId(*toc)));
  }
}

TEST(MusicBrainzDiscId, IsEmptyForATableLibdiscidRefuses) {
  // Longer than any CD.
  MusicBrainzToc tooLong =
      *MusicBrainzToc::fromNumbers(QStringLiteral("1 1 999999 150").split(' '));
  EXPECT_EQ(MusicBrainzDiscId(tooLong), QString());
}

TEST(MusicBrainzDiscId, ShapeAdmitsOnlyWhatIsSafeAsAFileName) {
  EXPECT_TRUE(IsMusicBrainzDiscId(QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-")));
  EXPECT_TRUE(IsMusicBrainzDiscId(QStringLiteral("I5l9cCSFccLKFEKS.7wqSZAorPU_")));
  EXPECT_FALSE(IsMusicBrainzDiscId(QStringLiteral("../../../../etc/passwd.......")));
  EXPECT_FALSE(IsMusicBrainzDiscId(QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY")));
  EXPECT_FALSE(IsMusicBrainzDiscId(QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKT/-")));
  EXPECT_FALSE(IsMusicBrainzDiscId(QString()));
}

}  // namespace
