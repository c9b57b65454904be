// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "spawned_program.h"

// How long a player takes from its start to its first sound on the sink's
// monitor, read raw through parec: the first loud sample read marks it.
namespace first_sound {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int16_t kLoud = 1000;

inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds from starting `command` to the first loud sample on the monitor.
inline double timeToFirstSound(const std::vector<std::string>& command,
                               const std::vector<std::string>& environment) {
  SpawnedProgram recorder({"parec", "-d", "out.monitor", "--raw", "--format=s16le", "--rate=44100",
                           "--channels=2", "--latency-msec=5"},
                          {}, SpawnedProgram::Output::kPipe);
  // Lets the recorder connect, then drops what it recorded so far.
  std::this_thread::sleep_for(500ms);
  std::array<int16_t, 4096> samples{};
  pollfd readable{recorder.output(), POLLIN, 0};
  while (::poll(&readable, 1, 0) > 0 &&
         ::read(recorder.output(), samples.data(), sizeof samples) > 0) {
  }

  const auto started = Clock::now();
  SpawnedProgram player(command, environment);
  while (msSince(started) < 20'000) {
    const ssize_t got = ::read(recorder.output(), samples.data(), sizeof samples);
    if (got <= 0) {
      break;
    }
    const auto end = samples.begin() + got / 2;
    if (std::any_of(samples.begin(), end, [](int16_t s) { return std::abs(s) > kLoud; })) {
      return msSince(started);
    }
  }
  throw std::runtime_error("no sound from " + command.front());
}

}  // namespace first_sound
