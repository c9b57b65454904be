// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

// The time the device plays and polls by. Tests put in a clock they move.
class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~MonotonicClock() = default;
  virtual time_point now() const = 0;
};

class SteadyClock : public MonotonicClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};
