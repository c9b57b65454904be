// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/de_emphasis_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Runs a first-order filter over interleaved stereo in place, reading a sample, filtering it with
// its channel's last input and output, and writing it back.
constexpr std::size_t kFrameBytes = 4;

int16_t sampleAt(std::span<const std::byte> pcm, std::size_t at) {
  const auto low = std::to_integer<uint16_t>(pcm[at]);
  const auto high = std::to_integer<uint16_t>(pcm[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8U)));
}

void putSample(std::span<std::byte> pcm, std::size_t at, int16_t sample) {
  const auto bits = static_cast<uint16_t>(sample);
  pcm[at] = static_cast<std::byte>(bits & 0xFFU);
  pcm[at + 1] = static_cast<std::byte>(bits >> 8U);
}

}  // namespace

void DeEmphasisFilter::filter(std::span<std::byte> pcm) {
  // Bytes after the last whole frame are left as they are.
  const std::size_t frames = pcm.size() / kFrameBytes;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (std::size_t side = 0; side < channels_.size(); ++side) {
      const std::size_t at = frame * kFrameBytes + side * 2;
      const double input = sampleAt(pcm, at);
      Channel& channel = channels_[side];
      // The coefficients give a gain of 1 at DC, so a held input has itself as its output.
      if (!primed_) {
        channel = {input, input};
      }
      const double output = kB0 * input + kB1 * channel.input - kA1 * channel.output;
      // The unrounded, unclamped output is kept, so rounding errors do not feed back.
      channel = {input, output};
      putSample(pcm, at, static_cast<int16_t>(std::clamp(std::lround(output), -32768L, 32767L)));
    }
    // Set only after both sides, so that the right channel is primed too.
    primed_ = true;
  }
}
