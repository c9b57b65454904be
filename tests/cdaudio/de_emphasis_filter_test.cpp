// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/de_emphasis_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace {

constexpr double kSampleRate = 44100.0;
constexpr std::size_t kSectorBytes = 2352;

// The standard curve: the analogue shelf (1 + j w 15 us) / (1 + j w 50 us).
double curveDb(double hz) {
  const double w = 2.0 * std::numbers::pi * hz;
  const double zero = w * 15e-6;
  const double pole = w * 50e-6;
  return 10.0 * std::log10((1.0 + zero * zero) / (1.0 + pole * pole));
}

// Stereo 16-bit little-endian PCM, as a CD gives it.
std::vector<std::byte> pcmOf(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
  std::vector<std::byte> pcm(left.size() * 4);
  for (std::size_t i = 0; i < left.size(); ++i) {
    for (const auto& [offset, sample] : {std::pair{0U, left[i]}, std::pair{2U, right[i]}}) {
      const auto bits = static_cast<uint16_t>(sample);
      pcm[i * 4 + offset] = static_cast<std::byte>(bits & 0xFFU);
      pcm[i * 4 + offset + 1] = static_cast<std::byte>(bits >> 8U);
    }
  }
  return pcm;
}

std::vector<int16_t> channelOf(std::span<const std::byte> pcm, std::size_t side) {
  std::vector<int16_t> samples;
  for (std::size_t at = side * 2; at + 1 < pcm.size(); at += 4) {
    const auto bits = static_cast<uint16_t>(std::to_integer<uint16_t>(pcm[at]) |
                                            (std::to_integer<uint16_t>(pcm[at + 1]) << 8U));
    samples.push_back(static_cast<int16_t>(bits));
  }
  return samples;
}

std::vector<int16_t> sine(double hz, std::size_t samples, double amplitude) {
  std::vector<int16_t> tone(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kSampleRate;
    tone[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
  }
  return tone;
}

double rms(std::span<const int16_t> samples) {
  double sum = 0.0;
  for (const int16_t sample : samples) {
    sum += static_cast<double>(sample) * sample;
  }
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Filters a second of a tone on both channels, a sector at a time, and gives
// the level it comes out at, in dB, measured on whole cycles after the first
// tenth of a second.
double measuredGainDb(double hz) {
  const std::vector<int16_t> tone = sine(hz, 44100, 16000.0);
  std::vector<std::byte> pcm = pcmOf(tone, tone);
  DeEmphasisFilter filter;
  for (std::size_t at = 0; at < pcm.size(); at += kSectorBytes) {
    filter.filter(std::span(pcm).subspan(at, std::min(kSectorBytes, pcm.size() - at)));
  }
  const auto settled = static_cast<std::size_t>(kSampleRate / 10);
  const auto cycles = std::floor(static_cast<double>(tone.size() - settled) * hz / kSampleRate);
  const auto length = static_cast<std::size_t>(std::lround(cycles * kSampleRate / hz));
  const std::vector<int16_t> out = channelOf(pcm, 0);
  const std::span<const int16_t> in(tone);
  return 20.0 * std::log10(rms(std::span(out).subspan(settled, length)) /
                           rms(in.subspan(settled, length)));
}

}  // namespace

TEST(DeEmphasisFilterTest, FollowsTheStandardCurveWithinATenthOfADecibelUpTo16kHz) {
  // The curve falls from 0 dB to -9.0 dB at 16 kHz; the player's promise is
  // 0.3 dB, the design keeps to 0.05 dB plus what rounding to 16 bits adds.
  for (const double hz : {20.0, 100.0, 440.0, 1000.0, 2000.0, 3183.0, 5000.0, 7000.0, 10000.0,
                          12000.0, 14000.0, 16000.0}) {
    EXPECT_NEAR(measuredGainDb(hz), curveDb(hz), 0.1) << hz << " Hz";
  }
  EXPECT_NEAR(measuredGainDb(10000.0), -7.6, 0.1);
}

TEST(DeEmphasisFilterTest, SectorsFilteredOneByOneSoundAsTheWholeFilteredAtOnce) {
  const std::vector<int16_t> left = sine(10000.0, 588 * 6, 20000.0);
  const std::vector<int16_t> right = sine(1000.0, 588 * 6, -12000.0);
  std::vector<std::byte> whole = pcmOf(left, right);
  std::vector<std::byte> bySector = whole;

  DeEmphasisFilter once;
  once.filter(whole);
  DeEmphasisFilter sectorAtATime;
  for (std::size_t at = 0; at < bySector.size(); at += kSectorBytes) {
    sectorAtATime.filter(std::span(bySector).subspan(at, kSectorBytes));
  }
  EXPECT_EQ(bySector, whole);
  // Each channel is its own: the left's 10 kHz is lowered, the right's 1 kHz
  // hardly, and neither leaks into the other.
  EXPECT_NEAR(20.0 * std::log10(rms(channelOf(whole, 0)) / rms(left)), curveDb(10000.0), 0.3);
  EXPECT_NEAR(20.0 * std::log10(rms(channelOf(whole, 1)) / rms(right)), curveDb(1000.0), 0.3);
}

TEST(DeEmphasisFilterTest, AfterAResetTheFilterStartsAfreshWithoutAStep) {
  // A loud level held: from a fresh start it passes unchanged, at once.
  const std::vector<int16_t> held(588, 30000);
  const std::vector<int16_t> quiet(588, -30000);
  DeEmphasisFilter filter;
  std::vector<std::byte> first = pcmOf(held, quiet);
  filter.filter(first);
  EXPECT_EQ(channelOf(first, 0), held);
  EXPECT_EQ(channelOf(first, 1), quiet);

  // After a tone, the filter remembers it; after a reset it does not, and a
  // sector sounds as it does through a filter that never heard the tone.
  std::vector<std::byte> tone = pcmOf(sine(5000.0, 588, 30000.0), sine(5000.0, 588, 30000.0));
  const std::vector<int16_t> jumpTo = sine(440.0, 588, 25000.0);
  std::vector<std::byte> carried = pcmOf(jumpTo, jumpTo);
  std::vector<std::byte> afterReset = carried;
  std::vector<std::byte> fresh = carried;
  filter.filter(tone);
  DeEmphasisFilter carrying = filter;
  carrying.filter(carried);
  filter.reset();
  filter.filter(afterReset);
  DeEmphasisFilter{}.filter(fresh);
  EXPECT_EQ(afterReset, fresh);
  EXPECT_NE(carried, fresh);
}

TEST(DeEmphasisFilterTest, FullScaleSquareWavesStayWithinSixteenBits) {
  // The response never overshoots its input: the extremes come out as they
  // went in, never wrapped round.
  std::vector<int16_t> square;
  for (int i = 0; i < 4410; ++i) {
    square.push_back((i / 7) % 2 == 0 ? int16_t{32767} : int16_t{-32768});
  }
  std::vector<std::byte> pcm = pcmOf(square, square);
  DeEmphasisFilter filter;
  filter.filter(pcm);
  const std::vector<int16_t> out = channelOf(pcm, 0);
  for (std::size_t i = 1; i < out.size(); ++i) {
    // Each step of the input moves the output the same way.
    if (square[i] != square[i - 1]) {
      EXPECT_EQ(out[i] > out[i - 1], square[i] > square[i - 1]) << i;
    }
  }
  EXPECT_EQ(out.front(), 32767);
}
