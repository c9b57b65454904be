// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/heard_position.h"

#include <algorithm>
#include <chrono>
#include <utility>

HeardPosition::HeardPosition(std::shared_ptr<const MonotonicClock> clock)
    : time_(clock), clock_(std::move(clock)) {}

void HeardPosition::begin(uint64_t generation, const DiscToc& toc, int32_t fromMs) {
  const std::lock_guard lock(mutex_);
  generation_ = generation;
  toc_ = toc;
  soundMs_ = fromMs;
  moving_ = false;
  onClock_ = false;
}

void HeardPosition::freeze(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  soundMs_ = msLocked();
  if (!onClock_ && moving_) {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(time_->now() - reportedAt_).count();
    soundMs_ = static_cast<int32_t>(
        std::min<int64_t>(soundMs_ + std::max<int64_t>(since, 0), std::max(soundMs_, queuedToMs_)));
  }
  moving_ = false;
  onClock_ = false;
  generation_ = generation;
}

bool HeardPosition::report(uint64_t generation, int32_t heardMs, int32_t queuedToMs) {
  const std::lock_guard lock(mutex_);
  if (generation != generation_ || onClock_) {
    return false;
  }
  moving_ = heardMs > soundMs_;
  soundMs_ = heardMs;
  reportedAt_ = time_->now();
  queuedToMs_ = queuedToMs;
  return true;
}

bool HeardPosition::loseSound(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  if (generation != generation_ || onClock_ || !toc_) {
    return false;
  }
  clock_.play(*toc_, soundMs_);
  onClock_ = true;
  return true;
}

bool HeardPosition::regainSound(uint64_t generation, int32_t atMs) {
  const std::lock_guard lock(mutex_);
  if (generation != generation_ || !onClock_) {
    return false;
  }
  soundMs_ = atMs;
  moving_ = false;
  onClock_ = false;
  return true;
}

bool HeardPosition::current(uint64_t generation) const {
  const std::lock_guard lock(mutex_);
  return generation == generation_;
}

int32_t HeardPosition::ms() const {
  const std::lock_guard lock(mutex_);
  return msLocked();
}

int32_t HeardPosition::msLocked() const {
  return onClock_ ? clock_.heardPositionMs() : soundMs_;
}
