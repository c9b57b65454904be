// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/disc_toc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/disc_images.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

// Tracks of these frame counts, the first starting at firstLsn.
std::optional<DiscToc> tocOf(const std::vector<int32_t>& frames, int32_t firstLsn = 0) {
  std::vector<DiscToc::Track> tracks;
  int32_t start = firstLsn;
  for (const int32_t count : frames) {
    tracks.push_back({start, true});
    start += count;
  }
  return DiscToc::fromTracks(std::move(tracks), start);
}

struct InvalidToc {
  const char* name;
  std::vector<DiscToc::Track> tracks;
  int32_t leadOut;
};

class DiscTocRejects : public testing::TestWithParam<InvalidToc> {};

TEST_P(DiscTocRejects, InconsistentTables) {
  EXPECT_FALSE(DiscToc::fromTracks(GetParam().tracks, GetParam().leadOut).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DiscTocRejects,
    testing::Values(InvalidToc{"NoTracks", {}, 100}, InvalidToc{"NegativeStart", {{-1, true}}, 100},
                    InvalidToc{"StartsNotAscending", {{0, true}, {50, true}, {50, true}}, 100},
                    InvalidToc{"LeadOutAtLastStart", {{0, true}, {50, true}}, 50},
                    InvalidToc{"LeadOutBeforeLastStart", {{0, true}, {50, true}}, 10},
                    InvalidToc{"HundredTracks", std::vector<DiscToc::Track>(100), 1000}),
    named_case::RowName());

TEST(DiscToc, AcceptsNinetyNineTracks) {
  const auto toc = tocOf(std::vector<int32_t>(99, 1));
  ASSERT_TRUE(toc.has_value());
  EXPECT_EQ(toc->trackCount(), 99);
}

struct RoundingCase {
  const char* name;
  std::vector<int32_t> frames;
  int32_t firstLsn;
};

class DiscTocTimes : public testing::TestWithParam<RoundingCase> {};

TEST_P(DiscTocTimes, BoundariesRoundFramesAndLengthsAddUpToThem) {
  const auto& [name, frames, firstLsn] = GetParam();
  const auto toc = tocOf(frames, firstLsn);
  ASSERT_TRUE(toc.has_value());
  const auto expected = expectedBoundariesMs(frames);
  const auto count = static_cast<int32_t>(frames.size());

  int32_t sum = 0;
  for (int32_t k = 1; k <= count; ++k) {
    EXPECT_EQ(toc->boundaryMs(k), expected[static_cast<std::size_t>(k - 1)]) << "track " << k;
    EXPECT_EQ(sum, toc->boundaryMs(k)) << "lengths before track " << k;
    sum += toc->trackLengthMs(k);
  }
  EXPECT_EQ(toc->lengthMs(), expected.back());
  EXPECT_EQ(sum, toc->lengthMs());
}

TEST_P(DiscTocTimes, TrackAtPositionChangesExactlyAtBoundaries) {
  const auto toc = tocOf(GetParam().frames, GetParam().firstLsn);
  ASSERT_TRUE(toc.has_value());
  for (int32_t k = 1; k <= toc->trackCount(); ++k) {
    EXPECT_EQ(toc->trackAtMs(toc->boundaryMs(k)), k);
    EXPECT_EQ(toc->trackAtMs(toc->boundaryMs(k + 1) - 1), k);
  }
  EXPECT_EQ(toc->trackAtMs(toc->lengthMs()), toc->trackCount());
  EXPECT_EQ(toc->trackAtMs(-5), 1);
}

TEST_P(DiscTocTimes, FramesAndBoundariesMapOntoEachOther) {
  const auto toc = tocOf(GetParam().frames, GetParam().firstLsn);
  ASSERT_TRUE(toc.has_value());
  for (int32_t k = 1; k <= toc->trackCount(); ++k) {
    const int32_t start = toc->track(k).startLsn;
    EXPECT_EQ(toc->lsnAtMs(toc->boundaryMs(k)), start) << "track " << k;
    EXPECT_EQ(toc->trackAtLsn(start), k);
    EXPECT_EQ(toc->trackAtLsn(toc->trackEndLsn(k) - 1), k);
    EXPECT_EQ(toc->trackEndLsn(k),
              k < toc->trackCount() ? toc->track(k + 1).startLsn : toc->leadOutLsn());
  }
  EXPECT_EQ(toc->lsnAtMs(toc->lengthMs()), toc->leadOutLsn());
  EXPECT_EQ(toc->lsnAtMs(-5), toc->track(1).startLsn);
  EXPECT_EQ(toc->lsnAtMs(INT32_MAX), toc->leadOutLsn());
  EXPECT_EQ(toc->trackAtLsn(toc->track(1).startLsn - 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Discs, DiscTocTimes,
                         testing::Values(RoundingCase{"OneFrame", {1}, 0},
                                         RoundingCase{"Awkward", {1, 74, 76, 224, 2}, 0},
                                         RoundingCase{"AfterPregap", {74, 1, 1, 76}, 150},
                                         RoundingCase{"FullDisc", {150000, 182999, 3}, 0}),
                         named_case::RowName());

TEST(DiscToc, PositionsRoundToTheNearestFrame) {
  const auto toc = tocOf({75}, 150);
  ASSERT_TRUE(toc.has_value());
  EXPECT_EQ(toc->lsnAtMs(6), 150);  // 0.45 of a frame
  EXPECT_EQ(toc->lsnAtMs(7), 151);  // 0.525 of a frame
  EXPECT_EQ(toc->lsnAtMs(1000), 225);
}

TEST(DiscToc, TrackAndBoundaryOutsideTheDiscAreRefused) {
  const auto toc = tocOf({10, 20});
  ASSERT_TRUE(toc.has_value());
  EXPECT_THROW(toc->track(0), std::out_of_range);
  EXPECT_THROW(toc->track(3), std::out_of_range);
  EXPECT_THROW(toc->trackLengthMs(3), std::out_of_range);
  EXPECT_THROW(toc->boundaryMs(4), std::out_of_range);
  EXPECT_THROW(toc->trackEndLsn(3), std::out_of_range);
  EXPECT_EQ(toc->boundaryMs(3), toc->lengthMs());
}

TEST(DiscToc, KnowsWhetherAnyTrackIsAudio) {
  const auto dataOnly = DiscToc::fromTracks({{0, false}}, 10);
  const auto mixed = DiscToc::fromTracks({{0, false}, {5, true}}, 10);
  ASSERT_TRUE(dataOnly && mixed);
  EXPECT_FALSE(dataOnly->hasAudioTrack());
  EXPECT_TRUE(mixed->hasAudioTrack());
  EXPECT_FALSE(mixed->track(1).audio);
}

}  // namespace
