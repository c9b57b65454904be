// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "cdaudio/device/monotonic_clock.h"
#include "cdaudio/sound/audio_ring_buffer.h"
#include "cdaudio/sound/heard_position.h"
#include "cdaudio/sound/sound_sink.h"

// What the sink thread does at each wake, apart from the thread: moves one
// generation of the ring's sound into the sink and reports what has been heard.
// Every call takes the time it runs at, so tests drive it with a clock they move.
//
// It keeps about kLeadMs of sound queued at the sink, and gives it at least
// what it asks for. The sink is opened once
// and restarted for each generation and paused by stop(), so that a track
// change costs no new stream. The end of the disc has been heard once the sink
// has played all that was written, which the feeder looks at when it is due,
// or once its played time has stood still for kEndIdleTicks with nothing more
// to come; sound that goes on past the disc's end stops when the heard
// position says it is over, unless it has been played on. When the
// sink cannot be opened or fails, the position goes on by the clock and stderr
// says so, once until sound plays again; the feeder then takes the sound from
// the ring as the clock plays it, so the reader reads on as if it were heard,
// and tries every kSoundRetry to open the sink again, heard from where the
// clock has got to.
class SinkFeeder {
 public:
  using time_point = MonotonicClock::time_point;

  static constexpr int kLeadMs = 300;
  static constexpr std::chrono::milliseconds kTick{100};
  // With a sink that asks for sound itself, how long the feeder waits for it
  // to ask before looking by itself.
  static constexpr std::chrono::milliseconds kAskedTick{500};
  // While the ring has less than the sink wants (the reader is just starting),
  // the sink looks again this soon, so that playing starts without waiting a tick.
  static constexpr std::chrono::milliseconds kFillingTick{5};
  // Ticks' time without progress after which everything written counts as
  // played.
  static constexpr int kEndIdleTicks = 3;
  static constexpr std::chrono::milliseconds kSoundRetry{1000};
  // The end of a generation whose sound goes round the disc for ever: the
  // heard position tells when it is over (HeardPosition::report()).
  static constexpr int32_t kNoEnd = std::numeric_limits<int32_t>::max();

  SinkFeeder(AudioRingBuffer& ring, HeardPosition& heard, SoundSink& sink);

  // Plays `generation` of the ring from `fromMs` (on the disc's scale) towards
  // `endMs`, unless a later play or stop has already replaced it.
  void start(uint64_t generation, int32_t fromMs, int32_t endMs, time_point now);
  // Pauses the sink, which drops what it holds, and plays nothing.
  void stop();
  // Whether a generation is being played, so that feed() wants calling.
  bool playing() const { return sounding_ || onClock_; }
  // Tops up the sink, or without one follows the clock; returns when it wants
  // to be called again.
  time_point feed(time_point now);

 private:
  static constexpr int64_t kBytesPerSecond =
      int64_t{SoundSink::kSampleRate} * SoundSink::kBytesPerFrame;

  bool openSink();
  void restartSink();
  // Counts from nothing for the sound that the sink plays from now on.
  void beginSinkCount();
  void pauseSink();
  time_point topUp(time_point now);
  time_point followClock(time_point now);
  // Where the next byte taken from the ring is on the disc's scale.
  int32_t ringMs() const;
  void loseSound(time_point now);
  void closeSink();

  AudioRingBuffer& ring_;
  HeardPosition& heard_;
  SoundSink& sink_;
  bool sinkOpen_ = false;  // opened, not yet closed
  bool sounding_ = false;  // playing a generation through the open sink
  uint64_t generation_ = 0;
  int32_t fromMs_ = 0;
  int32_t endMs_ = 0;
  int64_t takenBytes_ = 0;  // from the ring in this generation
  int32_t sinkFromMs_ = 0;  // where the open sink started on the disc's scale
  bool onClock_ = false;    // playing a generation without a sink
  time_point nextSoundTry_;
  std::vector<std::byte> dropped_;  // what the clock played without a sink
  int64_t writtenBytes_ = 0;
  bool drainAsked_ = false;  // the sink told that all of this generation is written
  bool heardToEnd_ = false;  // the generation last played by the sink was heard to its end
  int64_t lastProcessedUs_ = -1;
  time_point movedAt_;  // when the played time last moved
  bool reportedSilence_ = false;
};
