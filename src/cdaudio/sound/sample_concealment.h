// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Hides the stereo frames that the disc could not give back, as a hi-fi
// player does, from the good sound on either side of them:
//
// - a run of up to kInterpolateFrames (0.7 ms) is interpolated (a cubic
//   through the frames beside it), which a run that short cannot tell from
//   the music;
// - a run of up to kFillFrames (4 sectors, 53 ms) is filled from the waveform
//   on either side: each side's last pitch period, found by correlation, is
//   repeated into the run, and the two are cross-faded, so that a tone or a
//   chord goes on through it where a line or a cubic would dip or bulge;
// - a longer run is muted, with a fade of kFadeFrames (3 ms) out of the sound
//   before it and into the sound after it, so that it never clicks.
//
// The sound is 16-bit interleaved stereo; `bad` holds a flag a frame. Frames
// beyond the buffer are not known: a run at its start or end is filled from
// the one side it has, and a run with no good frame beside it is silence.
class SampleConcealment {
 public:
  static constexpr std::size_t kInterpolateFrames = 32;
  static constexpr std::size_t kFillFrames = 4 * 588;
  static constexpr std::size_t kFadeFrames = 132;

  enum class Method { kInterpolated, kFilled, kMuted };
  struct Run {
    std::size_t firstFrame = 0;
    std::size_t frames = 0;
    Method method = Method::kInterpolated;
    bool operator==(const Run&) const = default;
  };

  // Conceals every run of flagged frames of `samples` (2 a frame) and clears
  // their flags; returns the runs, in order.
  static std::vector<Run> conceal(std::span<int16_t> samples, std::span<uint8_t> bad);

  // The methods one by one, on the run [first, first + frames), for whoever
  // compares them; interpolate() needs a frame on either side.
  static void interpolate(std::span<int16_t> samples, std::size_t first, std::size_t frames);
  static void fillFromEitherSide(std::span<int16_t> samples, std::size_t first, std::size_t frames);
  static void muteWithFades(std::span<int16_t> samples, std::size_t first, std::size_t frames);
};
