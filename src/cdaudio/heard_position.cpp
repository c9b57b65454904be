#include "cdaudio/heard_position.h"

#include <utility>

HeardPosition::HeardPosition(std::shared_ptr<const MonotonicClock> clock)
    : clock_(std::move(clock)) {}

void HeardPosition::begin(uint64_t generation, const DiscToc& toc, int32_t fromMs) {
  const std::lock_guard lock(mutex_);
  generation_ = generation;
  toc_ = toc;
  soundMs_ = fromMs;
  onClock_ = false;
}

void HeardPosition::freeze(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  soundMs_ = msLocked();
  onClock_ = false;
  generation_ = generation;
}

bool HeardPosition::report(uint64_t generation, int32_t heardMs) {
  const std::lock_guard lock(mutex_);
  if (generation != generation_ || onClock_) {
    return false;
  }
  soundMs_ = heardMs;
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
