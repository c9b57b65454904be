// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "cdaudio/device/monotonic_clock.h"
#include "cdaudio/device/playback_transport.h"

// Plays nothing: the position runs on the clock from where play() started it
// until the disc's end. Stands in for sound where there is no sound output.
class SilentTransport : public PlaybackTransport {
 public:
  explicit SilentTransport(std::shared_ptr<const MonotonicClock> clock);

  void play(const DiscToc& toc, int32_t fromMs) override;
  void stop() override;
  void release() override { stop(); }
  void waitUntilReleased() override {}
  int32_t heardPositionMs() const override;
  // Nothing sounds past the end.
  bool playOnIntoTheRound() override { return false; }
  // No server hears it: the volume is only kept, the name goes nowhere and
  // nothing asks for a pause.
  double volume() const override { return volume_; }
  void setVolume(double volume) override { volume_ = volume; }
  void setSoundName(std::string) override {}
  OutputControls::Request takeServerRequest() override { return OutputControls::Request::None; }

 private:
  std::shared_ptr<const MonotonicClock> clock_;
  bool playing_ = false;
  MonotonicClock::time_point startedAt_;
  int32_t startMs_ = 0;
  int32_t endMs_ = 0;
  int32_t stoppedAtMs_ = 0;
  double volume_ = 1.0;
};
