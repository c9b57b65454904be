// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>

#include "cdaudio/device/monotonic_clock.h"

// A clock that moves only when the test says so. The device's threads read
// it too (the sink thread stamps what it hears), so it is read and moved
// atomically.
class ManualClock : public MonotonicClock {
 public:
  time_point now() const override { return time_point(time_point::duration(ticks_.load())); }
  void advance(std::chrono::milliseconds by) {
    ticks_ += std::chrono::duration_cast<time_point::duration>(by).count();
  }

 private:
  std::atomic<time_point::rep> ticks_{
      std::chrono::duration_cast<time_point::duration>(std::chrono::hours(1)).count()};
};
