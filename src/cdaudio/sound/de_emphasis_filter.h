// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <span>

// The de-emphasis that a pre-emphasised CD track is mastered for: the
// analogue shelf H(s) = (1 + s * 15 us) / (1 + s * 50 us), 0 dB at DC falling
// to -10.5 dB, -7.6 dB at 10 kHz.
//
// The design: one first-order section, y[n] = b0 x[n] + b1 x[n-1] - a1 y[n-1],
// whose pole and zero were fitted to the analogue curve at 44.1 kHz so that the
// largest error from 20 Hz to 16 kHz is as small as it can be (0.044 dB, at
// 10 kHz and 16 kHz; 0.19 dB at 20 kHz). A bilinear transform of H(s) squeezes
// the curve towards Nyquist and misses by 0.97 dB; prewarping either corner
// misses by more. The impulse response is all positive and adds up to 1, so
// the output never goes beyond the input's peak.
//
// The state of each channel carries from one call to the next, so a track
// split into sectors sounds as it would in one piece. reset() forgets it at a
// jump; the next sample then starts the filter as if that sample had been
// held for ever, so a jump into loud sound does not start with a step.
class DeEmphasisFilter {
 public:
  // Filters whole stereo frames of 16-bit little-endian samples in place.
  void filter(std::span<std::byte> pcm);
  void reset() { primed_ = false; }

 private:
  struct Channel {
    double input = 0.0;   // x[n-1]
    double output = 0.0;  // y[n-1]
  };

  static constexpr double kB0 = 0.4617793861562931;
  static constexpr double kB1 = -0.096710475022753;
  static constexpr double kA1 = -0.6349310888664599;

  std::array<Channel, 2> channels_{};
  bool primed_ = false;
};
