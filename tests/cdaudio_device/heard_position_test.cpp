// SPDX-License-Identifier: GPL-3.0-or-later
// Where the sound stopped: the position that a stop keeps, from the last
// report of the sound output and the time since, on a clock the test moves.

#include "cdaudio/sound/heard_position.h"

#include <gtest/gtest.h>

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

}  // namespace
