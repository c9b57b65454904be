// SPDX-License-Identifier: GPL-3.0-or-later
// The sink on the test sound server: what it counts as played.

#include "cdaudio/sound/pulse_sound_sink.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>

#include "support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using support::WaitUntil;

// Whole frames of `ms` of sound.
constexpr int64_t bytesOf(int64_t ms) {
  return ms * SoundSink::kSampleRate / 1000 * SoundSink::kBytesPerFrame;
}

// What the sink counts as played once it has heard from the server for a
// while: the sink sends and takes in only while it waits.
int64_t playedAfterListening(PulseSoundSink& sink) {
  sink.awaitServer([] { return false; },
                   SoundSink::time_point::clock::now() + std::chrono::milliseconds(10));
  return sink.processedUs();
}

// Writes `ms` of silence; true when the sink took all of it.
bool writeSound(PulseSoundSink& sink, int64_t ms) {
  int64_t left = bytesOf(ms);
  for (int tries = 0; left > 0 && tries < 1000; ++tries) {
    const auto room = sink.room(left);
    std::fill(room.begin(), room.end(), std::byte{0});
    left -= sink.commit(static_cast<int64_t>(room.size()));
  }
  return left == 0;
}

TEST(PulseSoundSink, CountsEverythingWrittenAsPlayedOnceTheStreamHasRunDry) {
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
    GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests";
  }
  OutputControls controls;
  PulseSoundSink sink(controls);
  ASSERT_TRUE(sink.open(bytesOf(300)));
  ASSERT_TRUE(writeSound(sink, 200));
  sink.drain();
  // Played out within its length and the server's latency; the count must
  // get there, not stop short by the output's latency figure.
  EXPECT_TRUE(WaitUntil([&] { return playedAfterListening(sink) == 200'000; }, milliseconds(3000)))
      << "counted " << sink.processedUs() << " us of 200000 as played";

  // Round again on the same stream: counted from the restart.
  sink.restart(false);
  EXPECT_EQ(sink.processedUs(), 0);
  ASSERT_TRUE(writeSound(sink, 100));
  sink.drain();
  EXPECT_TRUE(WaitUntil([&] { return playedAfterListening(sink) == 100'000; }, milliseconds(3000)))
      << "counted " << sink.processedUs() << " us of 100000 as played";
  EXPECT_FALSE(sink.failed());
}

}  // namespace
