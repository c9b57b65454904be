// SPDX-License-Identifier: GPL-3.0-or-later
// Where the sound stopped: the position that a stop keeps, from the last
// report of the sound output and the time since, on a clock the test moves.

#include "cdaudio/sound/heard_position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "cdaudio/disc/disc_toc.h"
#include "manual_clock.h"

namespace {

using std::chrono::milliseconds;

TEST(HeardPosition, AStopKeepsWhereTheSoundStoppedNotWhereItWasLastReported) {
  const struct {
    const char* what;
    int32_t secondReportMs;  // the first is 1000 ms, 100 ms before
    int32_t queuedToMs;
    milliseconds sinceReport;
    int32_t kept;
  } cases[] = {
      {"moving: on by the time since", 1100, 1400, milliseconds(40), 1140},
      {"moving: no further than queued", 1100, 1400, milliseconds(500), 1400},
      {"standing still: where it stands", 1000, 1300, milliseconds(40), 1000},
  };
  const DiscToc toc = *DiscToc::fromTracks({{0, true}}, 10 * 75);
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    const auto clock = std::make_shared<ManualClock>();
    HeardPosition heard(clock);
    heard.begin(1, toc, 1000);
    ASSERT_TRUE(heard.report(1, 1000, 1300));
    clock->advance(milliseconds(100));
    ASSERT_TRUE(heard.report(1, each.secondReportMs, each.queuedToMs));
    clock->advance(each.sinceReport);
    EXPECT_EQ(heard.ms(), each.secondReportMs) << "playing: what was reported";

    heard.freeze(2);
    EXPECT_EQ(heard.ms(), each.kept);
    clock->advance(milliseconds(100));
    EXPECT_EQ(heard.ms(), each.kept) << "stopped: it stays";
    EXPECT_FALSE(heard.report(1, each.secondReportMs + 100, each.queuedToMs))
        << "the stopped generation reports no more";
  }
}

// A disc of a data track (1 s) and an audio track (9 s): its round begins at
// 1000 ms and is 9000 ms long, and the sound's scale runs on past 10000 ms.
TEST(HeardPosition, TheSoundPastTheEndIsTheNextRoundOnlyWhenTakenWithinTheGrace) {
  const DiscToc toc = *DiscToc::fromTracks({{0, false}, {75, true}}, 10 * 75);
  constexpr int32_t kEnd = 10'000;
  constexpr int32_t kGrace = HeardPosition::kRoundGraceMs;
  const struct {
    const char* what;
    int32_t heardPastEndMs;  // heard past the disc's end when the round is asked for
    bool takenBeforeAStop;
    bool taken;
    int32_t msAfter;
  } cases[] = {
      {"just past the end", 0, false, true, 1000},
      {"within the grace", 250, false, true, 1250},
      {"at the grace's end", kGrace, false, false, kEnd},
      {"not yet at the end", -10, false, false, kEnd - 10},
      {"after a stop", 100, true, false, kEnd},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    const auto clock = std::make_shared<ManualClock>();
    HeardPosition heard(clock);
    heard.begin(1, toc, 9000);
    ASSERT_TRUE(heard.report(1, 9990, 10'200));
    EXPECT_FALSE(heard.pastTheEnd());
    const int32_t sound = kEnd + each.heardPastEndMs;
    EXPECT_EQ(heard.report(1, sound, sound + 300), each.heardPastEndMs < kGrace)
        << "the sound past the end is over once the grace is";
    EXPECT_EQ(heard.pastTheEnd(), each.heardPastEndMs >= 0);
    EXPECT_EQ(heard.ms(), std::min(sound, kEnd)) << "the end heard stays the disc's end";
    if (each.takenBeforeAStop) {
      heard.freeze(2);
    }
    EXPECT_EQ(heard.playOnIntoTheRound(), each.taken);
    EXPECT_EQ(heard.ms(), each.msAfter);
    if (!each.taken) {
      continue;
    }
    EXPECT_FALSE(heard.pastTheEnd());
    EXPECT_EQ(heard.soundMs(), sound) << "the sound's own scale goes on";
    // The next round ends 9000 ms further on the sound's scale.
    ASSERT_TRUE(heard.report(1, sound + 5000, sound + 5300));
    EXPECT_EQ(heard.ms(), each.msAfter + 5000);
    ASSERT_TRUE(heard.report(1, kEnd + 9000 + 100, kEnd + 9000 + 400));
    EXPECT_TRUE(heard.pastTheEnd());
    EXPECT_EQ(heard.ms(), kEnd);
    EXPECT_FALSE(heard.report(1, kEnd + 9000 + kGrace, kEnd + 9000 + kGrace + 300));
  }
}

}  // namespace
