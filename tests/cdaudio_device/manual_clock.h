#pragma once

#include <chrono>

#include "cdaudio/monotonic_clock.h"

// A clock that moves only when the test says so.
class ManualClock : public MonotonicClock {
 public:
  time_point now() const override { return now_; }
  void advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  time_point now_{std::chrono::hours(1)};
};
