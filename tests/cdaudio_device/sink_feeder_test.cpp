// SPDX-License-Identifier: GPL-3.0-or-later
// The sink thread's arithmetic on a scripted sink and a clock the test moves:
// the lead kept queued, less room than wanted, the end of the disc, a stall, and the
// fall back to the clock when the sound output goes.

#include "cdaudio/sound/sink_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/sound/heard_position.h"
#include "manual_clock.h"
#include "ring_writes.h"
#include "scripted_sound_sink.h"
#include "support/stderr_capture.h"

namespace {

using std::chrono::milliseconds;

constexpr int32_t kDiscMs = 10'000;
constexpr milliseconds kStep{100};

int64_t bytesOf(int64_t ms) {
  return ScriptedSoundSink::bytesOf(ms);
}

// The byte at `offset` of the sound the tests put in the ring.
char patternAt(std::size_t offset) {
  return static_cast<char>(offset * 7 % 251);
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class SinkFeederTest : public testing::Test {
 protected:
  // Plays from `fromMs` with `soundMs` of sound in the ring, which is all the
  // disc has left when `lastOfDisc`.
  void startPlaying(int32_t fromMs, int64_t soundMs, bool lastOfDisc) {
    generation_ = ring_.reset();
    heard_.begin(generation_, toc_, fromMs);
    std::vector<std::byte> sound(static_cast<std::size_t>(bytesOf(soundMs)));
    for (std::size_t i = 0; i < sound.size(); ++i) {
      sound[i] = static_cast<std::byte>(patternAt(i));
    }
    ASSERT_TRUE(WriteToRing(ring_, generation_, sound));
    if (lastOfDisc) {
      ring_.finish(generation_);
    }
    feeder_.start(generation_, fromMs, kDiscMs, clock_->now());
  }

  MonotonicClock::time_point feed() { return feeder_.feed(clock_->now()); }

  // Time passes: the clock moves and the sink plays that long.
  void pass(milliseconds by) {
    clock_->advance(by);
    sink_.play(by.count());
  }

  // Whether the sink got the ring's sound from its start, each byte once.
  bool receivedInOrder() const {
    const auto& received = sink_.received();
    for (std::size_t i = 0; i < received.size(); ++i) {
      if (received[i] != patternAt(i)) {
        return false;
      }
    }
    return true;
  }

  const DiscToc toc_ = *DiscToc::fromTracks({{0, true}}, kDiscMs * 75 / 1000);
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  AudioRingBuffer ring_{static_cast<std::size_t>(bytesOf(6000))};
  HeardPosition heard_{clock_};
  ScriptedSoundSink sink_;
  SinkFeeder feeder_{ring_, heard_, sink_};
  uint64_t generation_ = 0;
};

TEST_F(SinkFeederTest, KeepsTheLeadQueuedAndReportsWhatWasPlayed) {
  startPlaying(2000, 5000, false);
  ASSERT_TRUE(sink_.isOpen());
  EXPECT_EQ(sink_.bufferBytes(), bytesOf(SinkFeeder::kLeadMs));
  for (int step = 0; step < 10; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(feed(), clock_->now() + SinkFeeder::kTick);
    EXPECT_EQ(sink_.queuedBytes(), bytesOf(SinkFeeder::kLeadMs));
    EXPECT_EQ(heard_.ms(), 2000 + step * 100);
    pass(kStep);
  }
  EXPECT_TRUE(receivedInOrder());
}

// A sink that asks for sound (as a sound server does) is given at least what
// it asks for, and is left to wake the feeder when it wants more.
struct AskingCase {
  const char* name;
  bool asks;
  int64_t askedMs;  // after 100 ms of the lead have been played
  int64_t writtenMs;
  milliseconds next;
};

class SinkFeederAskingTest : public SinkFeederTest,
                             public testing::WithParamInterface<AskingCase> {};

TEST_P(SinkFeederAskingTest, GivesWhatTheSinkAsksForAndWaitsForItToAsk) {
  const AskingCase& asking = GetParam();
  startPlaying(0, 5000, false);
  feed();
  pass(kStep);
  if (asking.asks) {
    sink_.askFor(bytesOf(asking.askedMs));
  }
  EXPECT_EQ(feed(), clock_->now() + asking.next);
  EXPECT_EQ(static_cast<int64_t>(sink_.received().size()), bytesOf(asking.writtenMs));
  EXPECT_EQ(sink_.askedBytes(), 0);
  EXPECT_TRUE(receivedInOrder());
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, SinkFeederAskingTest,
    testing::Values(AskingCase{"Unasked", false, 0, SinkFeeder::kLeadMs + 100, SinkFeeder::kTick},
                    AskingCase{"AsksLessThanTheLeadWants", true, 50, SinkFeeder::kLeadMs + 100,
                               SinkFeeder::kAskedTick},
                    AskingCase{"AsksMoreThanTheLeadWants", true, 250, SinkFeeder::kLeadMs + 250,
                               SinkFeeder::kAskedTick}),
    [](const testing::TestParamInfo<AskingCase>& each) { return std::string(each.param.name); });

TEST_F(SinkFeederTest, LooksAgainSoonWhileTheRingHasLessThanTheLead) {
  startPlaying(0, 100, false);
  EXPECT_EQ(feed(), clock_->now() + SinkFeeder::kFillingTick);
  EXPECT_EQ(sink_.queuedBytes(), bytesOf(100));
}

TEST_F(SinkFeederTest, LessRoomThanWantedLosesAndRepeatsNothing) {
  constexpr int64_t kAccepted = 1000;
  sink_.roomForAtMost(kAccepted);
  startPlaying(0, 5000, false);
  for (int step = 1; step <= 20; ++step) {
    feed();
    pass(kStep);
  }
  EXPECT_EQ(static_cast<int64_t>(sink_.received().size()), 20 * kAccepted);
  EXPECT_TRUE(receivedInOrder());
}

TEST_F(SinkFeederTest, HearsTheDiscsEndOnceTheSinkHasPlayedAllOfIt) {
  startPlaying(kDiscMs - 1000, 1000, true);
  int32_t played = 0;
  while (played < 1000) {
    feed();
    ASSERT_TRUE(feeder_.playing());
    EXPECT_EQ(heard_.ms(), kDiscMs - 1000 + played);
    pass(kStep);
    played += 100;
  }
  feed();
  EXPECT_FALSE(feeder_.playing());
  EXPECT_TRUE(sink_.isOpen() && !sink_.isPaused()) << "left to play out what it may still hold";
  EXPECT_EQ(heard_.ms(), kDiscMs);
  EXPECT_TRUE(receivedInOrder());
  EXPECT_EQ(static_cast<int64_t>(sink_.received().size()), bytesOf(1000));
}

// Sound that goes round the disc: the ring holds the disc's last 500 ms and
// the start of the next round after it, with no end. Plays up to `pastEndMs`
// beyond the disc's end, one step at a time.
class SinkFeederRoundTest : public SinkFeederTest {
 protected:
  void playPastTheEnd(int32_t pastEndMs) {
    generation_ = ring_.reset();
    heard_.begin(generation_, toc_, kDiscMs - 500);
    std::vector<std::byte> sound(static_cast<std::size_t>(bytesOf(4000)));
    for (std::size_t i = 0; i < sound.size(); ++i) {
      sound[i] = static_cast<std::byte>(patternAt(i));
    }
    ASSERT_TRUE(WriteToRing(ring_, generation_, sound));
    feeder_.start(generation_, kDiscMs - 500, SinkFeeder::kNoEnd, clock_->now());
    for (int32_t played = 0; played < 500 + pastEndMs; played += 100) {
      feed();
      ASSERT_TRUE(feeder_.playing());
      EXPECT_EQ(heard_.ms(), std::min(kDiscMs - 500 + played, kDiscMs));
      pass(kStep);
    }
  }
};

TEST_F(SinkFeederRoundTest, PlaysOnIntoTheNextRoundWhenItIsTakenWithoutARestart) {
  playPastTheEnd(200);
  EXPECT_EQ(feed(), clock_->now() + SinkFeeder::kTick) << "looks often while past the end";
  EXPECT_EQ(heard_.ms(), kDiscMs);
  ASSERT_TRUE(heard_.playOnIntoTheRound());
  EXPECT_EQ(heard_.ms(), 200) << "how far into the round it has been heard";
  for (int32_t played = 200; played < 2000; played += 100) {
    feed();
    ASSERT_TRUE(feeder_.playing());
    EXPECT_EQ(heard_.ms(), played);
    pass(kStep);
  }
  EXPECT_EQ(sink_.restarts(), 0);
  EXPECT_FALSE(sink_.isPaused());
  EXPECT_TRUE(receivedInOrder()) << "the round follows the disc's end in the ring, byte for byte";
}

TEST_F(SinkFeederRoundTest, DropsTheSoundPastTheEndOnceTheGraceIsOver) {
  playPastTheEnd(HeardPosition::kRoundGraceMs - 100);
  ASSERT_TRUE(feeder_.playing());
  pass(kStep);
  feed();
  EXPECT_FALSE(feeder_.playing());
  EXPECT_TRUE(sink_.isPaused()) << "what the sink holds of the round is dropped";
  EXPECT_EQ(heard_.ms(), kDiscMs);
  EXPECT_FALSE(heard_.playOnIntoTheRound()) << "too late to play on";
}

TEST_F(SinkFeederTest, LooksAtTheDiscsEndWhenItsLastSoundIsDueNotATickLater) {
  startPlaying(kDiscMs - 250, 250, true);
  EXPECT_EQ(feed(), clock_->now() + SinkFeeder::kTick);
  EXPECT_EQ(sink_.drains(), 1) << "the sink is told that nothing follows";
  pass(kStep);
  EXPECT_EQ(feed(), clock_->now() + SinkFeeder::kTick);
  pass(kStep);
  EXPECT_EQ(feed(), clock_->now() + milliseconds(50));
  pass(milliseconds(50));
  feed();
  EXPECT_FALSE(feeder_.playing());
  EXPECT_EQ(heard_.ms(), kDiscMs);
  EXPECT_EQ(sink_.drains(), 1);

  // Round to the start: the sink's last moments are not cut off.
  startPlaying(0, 1000, false);
  EXPECT_EQ(sink_.restarts(), 1);
  EXPECT_EQ(sink_.droppingRestarts(), 0);
  EXPECT_EQ(sink_.opens(), 1);
}

TEST_F(SinkFeederTest, OneSinkPlaysEveryGenerationRestartedOrPausedNeverReopened) {
  startPlaying(0, 1000, false);
  feed();
  pass(kStep);
  feed();
  // "next": the sink drops what it holds and plays the new generation.
  startPlaying(3000, 1000, false);
  EXPECT_EQ(sink_.restarts(), 1);
  EXPECT_EQ(sink_.queuedBytes(), 0);
  feed();
  EXPECT_EQ(sink_.queuedBytes(), bytesOf(SinkFeeder::kLeadMs));
  pass(kStep);
  feed();
  EXPECT_EQ(heard_.ms(), 3100);
  // "stop", then "play".
  feeder_.stop();
  EXPECT_TRUE(sink_.isPaused());
  EXPECT_EQ(sink_.queuedBytes(), 0);
  EXPECT_FALSE(feeder_.playing());
  startPlaying(3100, 1000, false);
  EXPECT_FALSE(sink_.isPaused());
  feed();
  pass(kStep);
  feed();
  EXPECT_EQ(heard_.ms(), 3200);
  EXPECT_EQ(sink_.opens(), 1);
  EXPECT_EQ(sink_.restarts(), 2);
  EXPECT_EQ(sink_.droppingRestarts(), 2) << "what was playing is dropped at once";
  EXPECT_TRUE(sink_.isOpen());
}

TEST_F(SinkFeederTest, AStallAfterTheLastSoundEndsTheDiscAfterIdleTicks) {
  startPlaying(kDiscMs - 200, 200, true);
  feed();
  sink_.setStalled(true);
  for (int tick = 1; tick < SinkFeeder::kEndIdleTicks; ++tick) {
    pass(kStep);
    feed();
    ASSERT_TRUE(feeder_.playing()) << "tick " << tick;
    EXPECT_EQ(heard_.ms(), kDiscMs - 200);
  }
  pass(kStep);
  feed();
  EXPECT_FALSE(feeder_.playing());
  EXPECT_EQ(heard_.ms(), kDiscMs);
}

TEST_F(SinkFeederTest, AStallMidDiscHoldsThePositionAndWritesNoMore) {
  startPlaying(2000, 5000, false);
  feed();
  pass(milliseconds(300));
  feed();
  sink_.setStalled(true);
  for (int tick = 0; tick < 2 * SinkFeeder::kEndIdleTicks; ++tick) {
    pass(kStep);
    feed();
  }
  EXPECT_TRUE(sink_.isOpen());
  EXPECT_EQ(heard_.ms(), 2300);
  EXPECT_EQ(static_cast<int64_t>(sink_.received().size()), bytesOf(300 + SinkFeeder::kLeadMs));
}

TEST_F(SinkFeederTest, ALostServerPlaysOnByTheClockSaysSoOnceAndReturnsToSound) {
  const StderrCapture stderrText;
  startPlaying(0, 5000, false);
  feed();
  sink_.loseServerAfter(500);
  for (int step = 0; step < 5; ++step) {
    pass(kStep);
    feed();
  }
  // Lost at 500 ms: the clock goes on from what was reported last.
  EXPECT_FALSE(sink_.isOpen());
  EXPECT_TRUE(feeder_.playing());
  EXPECT_EQ(heard_.ms(), 400);
  EXPECT_EQ(countOf(stderrText.text(), "no sound output"), 1);

  // A second later the sink opens again where the clock has got to, and the
  // ring has given up what the clock played meanwhile.
  for (int step = 0; step < 9; ++step) {
    pass(kStep);
    feed();
    ASSERT_EQ(sink_.opens(), 1) << "step " << step;
  }
  pass(kStep);
  feed();
  EXPECT_EQ(sink_.opens(), 2);
  EXPECT_EQ(heard_.ms(), 1400);
  feed();
  EXPECT_EQ(sink_.received()[static_cast<std::size_t>(bytesOf(700))],
            patternAt(static_cast<std::size_t>(bytesOf(1400))))
      << "the new sink starts at 1400 ms of the sound";

  // Lost again before anything was heard: not said again.
  sink_.loseServerAfter(0);
  feed();
  EXPECT_EQ(countOf(stderrText.text(), "no sound output"), 1);
  // Heard again, then lost: said again.
  pass(milliseconds(1000));
  feed();
  ASSERT_EQ(sink_.opens(), 3);
  feed();
  pass(kStep);
  feed();
  sink_.loseServerAfter(0);
  feed();
  EXPECT_EQ(countOf(stderrText.text(), "no sound output"), 2);
}

TEST_F(SinkFeederTest, WithoutAnOutputTheClockPlaysTheRingToTheDiscsEnd) {
  const StderrCapture stderrText;
  sink_.setNoOutput(true);
  startPlaying(kDiscMs - 2000, 2000, true);
  EXPECT_TRUE(feeder_.playing());
  for (int step = 0; step < 5; ++step) {
    pass(kStep);
    feed();
  }
  EXPECT_EQ(heard_.ms(), kDiscMs - 1500);
  std::vector<std::byte> rest(static_cast<std::size_t>(bytesOf(2000)));
  EXPECT_EQ(static_cast<int64_t>(ring_.read(generation_, rest)), bytesOf(1500))
      << "the clock took what it played from the ring";
  EXPECT_EQ(static_cast<char>(rest[0]), patternAt(static_cast<std::size_t>(bytesOf(500))));

  for (int step = 0; step < 15 && feeder_.playing(); ++step) {
    pass(kStep);
    feed();
  }
  EXPECT_FALSE(feeder_.playing());
  EXPECT_EQ(heard_.ms(), kDiscMs);
  EXPECT_EQ(sink_.openAttempts(), 2) << "one try at the start and one a second later";
  EXPECT_EQ(countOf(stderrText.text(), "no sound output"), 1);
}

}  // namespace
