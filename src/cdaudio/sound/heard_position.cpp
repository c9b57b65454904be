// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/heard_position.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Where a round begins: the start of the first audio track.
int32_t firstAudioMs(const DiscToc& toc) {
  for (int32_t k = 1; k <= toc.trackCount(); ++k) {
    if (toc.track(k).audio) {
      return toc.boundaryMs(k);
    }
  }
  return 0;
}

// Where on the disc `playedMs` of sound from `fromMs` has got to: data tracks
// hold no sound. The disc's end once the sound is over.
int32_t discMsAfter(const DiscToc& toc, int32_t fromMs, int64_t playedMs) {
  int64_t left = std::max<int64_t>(playedMs, 0);
  int32_t at = fromMs;
  for (int32_t k = toc.trackAtMs(fromMs); k <= toc.trackCount() && at < toc.lengthMs(); ++k) {
    const int32_t end = toc.boundaryMs(k + 1);
    if (toc.track(k).audio) {
      // With audio to 200000, data to 300000 and audio to 500000, 250000 ms played from 0 leaves
      // 50000 after the first track, skips the data and gives 350000.
      if (left < end - at) {
        return static_cast<int32_t>(at + left);
      }
      left -= end - at;
    }
    at = end;
  }
  return toc.lengthMs();
}

// How much sound there is from `fromMs` to the disc's end.
int32_t soundMsToTheEnd(const DiscToc& toc, int32_t fromMs) {
  int32_t sound = 0;
  int32_t at = fromMs;
  for (int32_t k = toc.trackAtMs(fromMs); k <= toc.trackCount() && at < toc.lengthMs(); ++k) {
    const int32_t end = toc.boundaryMs(k + 1);
    if (toc.track(k).audio) {
      // Walks the tracks just as discMsAfter() does, so the two agree on where the sound ends.
      sound += end - at;
    }
    at = end;
  }
  return sound;
}

}  // namespace

HeardPosition::HeardPosition(std::shared_ptr<const MonotonicClock> clock)
    : time_(std::move(clock)) {}

void HeardPosition::begin(uint64_t generation, const DiscToc& toc, int32_t fromMs) {
  const std::lock_guard lock(mutex_);
  generation_ = generation;
  toc_ = toc;
  roundStartMs_ = firstAudioMs(toc);
  lapFromMs_ = fromMs;
  // Both scales start equal, and part only once a data track or the disc's end is passed.
  lapFromSoundMs_ = fromMs;
  soundMs_ = fromMs;
  moving_ = false;
  onClock_ = false;
  playing_ = true;
}

void HeardPosition::freeze(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  // Read before the flags are cleared, since on the clock the position depends on them.
  soundMs_ = soundMsLocked();
  if (!onClock_ && moving_) {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(time_->now() - reportedAt_).count();
    // Heard to 5000 and queued to 5200, a stop 80 ms after the report gives 5080, and one 300 ms
    // after gives 5200.
    soundMs_ = static_cast<int32_t>(
        std::min<int64_t>(soundMs_ + std::max<int64_t>(since, 0), std::max(soundMs_, queuedToMs_)));
  }
  moving_ = false;
  onClock_ = false;
  playing_ = false;
  // From here on, reports from a generation that was stopped no longer match and are refused.
  generation_ = generation;
}

bool HeardPosition::report(uint64_t generation, int32_t heardMs, int32_t queuedToMs) {
  const std::lock_guard lock(mutex_);
  if (generation != generation_ || onClock_) {
    return false;
  }
  // Compared before soundMs_ is overwritten; a report that repeats the last position means the
  // sound stands still.
  moving_ = heardMs > soundMs_;
  soundMs_ = heardMs;
  reportedAt_ = time_->now();
  queuedToMs_ = queuedToMs;
  // The report is stored even when the answer is false. With the lap's end at 400000, 400599 is
  // still accepted and 400600 is over.
  return !toc_ || int64_t{soundMs_} < int64_t{endOfLapLocked()} + kRoundGraceMs;
}

bool HeardPosition::loseSound(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  if (generation != generation_ || onClock_ || !toc_) {
    return false;
  }
  lostAt_ = time_->now();
  // soundMs_ stays as it was, as the base to which the clock adds the time since lostAt_.
  onClock_ = true;
  return true;
}

bool HeardPosition::regainSound(uint64_t generation, int32_t atMs) {
  const std::lock_guard lock(mutex_);
  if (generation != generation_ || !onClock_) {
    return false;
  }
  soundMs_ = atMs;
  // Until a report shows movement, freeze() must not add time to this position.
  moving_ = false;
  onClock_ = false;
  return true;
}

bool HeardPosition::current(uint64_t generation) const {
  const std::lock_guard lock(mutex_);
  return generation == generation_;
}

bool HeardPosition::pastTheEnd() const {
  const std::lock_guard lock(mutex_);
  // On the clock the position is capped at the lap's end, so reaching it exactly has to count.
  return toc_ && soundMsLocked() >= endOfLapLocked();
}

bool HeardPosition::playOnIntoTheRound() {
  const std::lock_guard lock(mutex_);
  if (!toc_ || onClock_ || !playing_) {
    return false;
  }
  const int64_t intoTheRound = int64_t{soundMs_} - endOfLapLocked();
  if (intoTheRound < 0 || intoTheRound >= kRoundGraceMs) {
    return false;
  }
  // This must come before lapFromMs_ changes, as endOfLapLocked() reads both. With the lap's end
  // at 400000, 400150 heard and the first audio track at 0, ms() then gives 150.
  lapFromSoundMs_ = endOfLapLocked();
  lapFromMs_ = roundStartMs_;
  return true;
}

int32_t HeardPosition::ms() const {
  const std::lock_guard lock(mutex_);
  return msLocked();
}

int32_t HeardPosition::soundMs() const {
  const std::lock_guard lock(mutex_);
  return soundMsLocked();
}

// The Locked methods expect the caller to hold mutex_, which cannot be locked twice by one thread.
int32_t HeardPosition::soundMsLocked() const {
  if (!onClock_ || !toc_) {
    return soundMs_;
  }
  // Without sound the clock plays on from where it went, up to the disc's end.
  const auto since =
      std::chrono::duration_cast<std::chrono::milliseconds>(time_->now() - lostAt_).count();
  return static_cast<int32_t>(
      std::min<int64_t>(soundMs_ + std::max<int64_t>(since, 0), endOfLapLocked()));
}

int32_t HeardPosition::msLocked() const {
  const int32_t sound = soundMsLocked();
  return toc_ ? discMsAfter(*toc_, lapFromMs_, int64_t{sound} - lapFromSoundMs_) : sound;
}

int32_t HeardPosition::endOfLapLocked() const {
  // Callers must check toc_ first, as it is dereferenced here.
  return lapFromSoundMs_ + soundMsToTheEnd(*toc_, lapFromMs_);
}
