// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "cdaudio/device/monotonic_clock.h"
#include "cdaudio/device/silent_transport.h"
#include "cdaudio/disc/disc_toc.h"

// What is being heard, shared by the sink thread that measures it and the
// GUI thread that reads it; every call holds one small lock briefly.
//
// Each play or stop is a generation (the ring buffer's). While the sound
// output plays a generation it reports what it has played; when there is no
// sound output the position runs on the clock from where the sound was lost.
class HeardPosition {
 public:
  explicit HeardPosition(std::shared_ptr<const MonotonicClock> clock);

  // Playing starts for `generation` at `fromMs`; nothing is heard yet.
  void begin(uint64_t generation, const DiscToc& toc, int32_t fromMs);
  // Playing stops: the position stays where the sound stopped, which is where
  // it was last heard and, while the sound was moving, as far on as it has
  // played since (but not beyond what was queued): a resume then neither
  // repeats nor skips what was heard. `generation` follows it.
  void freeze(uint64_t generation);

  // The sound output of `generation` has been heard up to `heardMs`, and holds
  // sound up to `queuedToMs`; false when that generation is over.
  bool report(uint64_t generation, int32_t heardMs, int32_t queuedToMs);
  // The sound output of `generation` is gone; playing goes on by the clock from
  // what was heard last. False when that generation is over or already on the clock.
  bool loseSound(uint64_t generation);
  // The sound output of `generation` is back, playing from `atMs`; reports
  // follow. False when that generation is over or not on the clock.
  bool regainSound(uint64_t generation, int32_t atMs);
  // Whether `generation` is still the one being played or stopped.
  bool current(uint64_t generation) const;

  int32_t ms() const;

 private:
  int32_t msLocked() const;

  mutable std::mutex mutex_;
  uint64_t generation_ = 0;
  std::optional<DiscToc> toc_;
  int32_t soundMs_ = 0;
  // When soundMs_ was last reported, whether it had moved on since the report
  // before, and how far the sound was queued.
  MonotonicClock::time_point reportedAt_;
  bool moving_ = false;
  int32_t queuedToMs_ = 0;
  bool onClock_ = false;
  std::shared_ptr<const MonotonicClock> time_;
  SilentTransport clock_;
};
