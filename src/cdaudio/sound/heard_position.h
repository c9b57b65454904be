// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "cdaudio/device/monotonic_clock.h"
#include "cdaudio/disc/disc_toc.h"

// What is being heard, shared by the sink thread that measures it and the
// GUI thread that reads it; every call holds one small lock briefly.
//
// Each play or stop is a generation (the ring buffer's). While the sound
// output plays a generation it reports what it has played; when there is no
// sound output the position runs on the clock from where the sound was lost.
//
// The sound passes over data tracks: its own scale is the disc's less the data
// tracks it has passed, and ms() maps it back onto the disc's.
//
// The sound of a generation runs on past the disc's end into its first audio
// track (the round), so that playing on from the start costs no silence.
// Reports are on the sound's own scale, which goes on past the disc's length;
// ms() stays at the disc's length once the end has been heard, until
// playOnIntoTheRound() takes the sound heard past it as the start of the next
// round. Unless taken within kRoundGraceMs, the sound past the end is over.
class HeardPosition {
 public:
  // Well over the program's 100 ms look at the position and the sink
  // thread's longest wait (SinkFeeder::kAskedTick), so that the sound past
  // the end is taken before it is over, and short enough that a stop at the
  // disc's end is not heard going on.
  static constexpr int32_t kRoundGraceMs = 600;

  explicit HeardPosition(std::shared_ptr<const MonotonicClock> clock);

  // Playing starts for `generation` at `fromMs`; nothing is heard yet.
  void begin(uint64_t generation, const DiscToc& toc, int32_t fromMs);
  // Playing stops: the position stays where the sound stopped, which is where
  // it was last heard and, while the sound was moving, as far on as it has
  // played since (but not beyond what was queued): a resume then neither
  // repeats nor skips what was heard. `generation` follows it.
  void freeze(uint64_t generation);

  // The sound output of `generation` has been heard up to `heardMs`, and holds
  // sound up to `queuedToMs`; false when that generation is over, or its
  // sound past the disc's end is.
  bool report(uint64_t generation, int32_t heardMs, int32_t queuedToMs);
  // The sound output of `generation` is gone; playing goes on by the clock from
  // what was heard last. False when that generation is over or already on the clock.
  bool loseSound(uint64_t generation);
  // The sound output of `generation` is back, playing from `atMs`; reports
  // follow. False when that generation is over or not on the clock.
  bool regainSound(uint64_t generation, int32_t atMs);
  // Whether `generation` is still the one being played or stopped.
  bool current(uint64_t generation) const;
  // Whether the sound has been heard past the disc's end (or the clock has
  // got there), and not yet taken as the next round.
  bool pastTheEnd() const;
  // Takes the sound heard past the disc's end as the next round, when it is
  // within the grace and heard through the sound output; false otherwise.
  bool playOnIntoTheRound();

  // On the disc's scale.
  int32_t ms() const;
  // On the sound's own scale, which reports use.
  int32_t soundMs() const;

 private:
  int32_t soundMsLocked() const;
  int32_t msLocked() const;
  // Where the disc's end is on the sound's scale.
  int32_t endOfLapLocked() const;

  mutable std::mutex mutex_;
  uint64_t generation_ = 0;
  std::optional<DiscToc> toc_;
  int32_t roundStartMs_ = 0;  // the first audio track's start, where a round begins
  // Where the round being heard began, on the disc's scale and on the sound's.
  int32_t lapFromMs_ = 0;
  int32_t lapFromSoundMs_ = 0;
  int32_t soundMs_ = 0;  // on the sound's scale
  // When soundMs_ was last reported, whether it had moved on since the report
  // before, and how far the sound was queued.
  MonotonicClock::time_point reportedAt_;
  bool moving_ = false;
  int32_t queuedToMs_ = 0;
  bool onClock_ = false;
  MonotonicClock::time_point lostAt_;  // when the sound went, heard up to soundMs_
  bool playing_ = false;               // begun, not frozen since
  std::shared_ptr<const MonotonicClock> time_;
};
