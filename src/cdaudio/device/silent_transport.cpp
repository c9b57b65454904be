// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/device/silent_transport.h"

#include <algorithm>
#include <chrono>
#include <utility>

SilentTransport::SilentTransport(std::shared_ptr<const MonotonicClock> clock)
    : clock_(std::move(clock)) {}

void SilentTransport::play(const DiscToc& toc, int32_t fromMs) {
  endMs_ = toc.lengthMs();
  startMs_ = std::clamp(fromMs, 0, endMs_);
  startedAt_ = clock_->now();
  playing_ = true;
}

void SilentTransport::stop() {
  stoppedAtMs_ = heardPositionMs();
  playing_ = false;
}

int32_t SilentTransport::heardPositionMs() const {
  if (!playing_) {
    return stoppedAtMs_;
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - startedAt_).count();
  return static_cast<int32_t>(std::min<int64_t>(startMs_ + elapsed, endMs_));
}
