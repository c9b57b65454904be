// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sample_concealment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;
using Method = SampleConcealment::Method;
// The sound lasts one second, so a frame number divided by kRate is its time in seconds: frame
// 10000 lies about 0.227 s in.
constexpr double kRate = 44100;
constexpr std::size_t kFrames = 44100;

// Stereo sound whose left and right are the signal and its 0.9 times.
std::vector<int16_t> stereo(const std::function<double(std::size_t)>& signal) {
  // Left and right are interleaved: frame n takes elements 2n and 2n + 1, and the indexes in the
  // tests below rest on this.
  std::vector<int16_t> samples(2 * kFrames);
  for (std::size_t frame = 0; frame < kFrames; ++frame) {
    // The signal is called once per frame, in rising order, and both channels share its value.
    // Signals that draw from a random engine depend on this: a second call would make the channels
    // unrelated and shift the sequence.
    const double value = signal(frame);
    // The rounded value is narrowed without a clamp, so a signal must stay within 16 bits. The
    // chord peaks below 4 * 1.3 * 1500 * (1 + 1/2 + 1/3) = 14300.
    samples[2 * frame] = static_cast<int16_t>(std::lround(value));
    samples[2 * frame + 1] = static_cast<int16_t>(std::lround(0.9 * value));
  }
  return samples;
}

// One wave of 440 Hz takes about 100 frames (44100 / 440), so a run of 12 frames hides an eighth
// of a wave and one of 588 nearly six waves.
std::vector<int16_t> tone() {
  return stereo([](std::size_t n) {
    return 9000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(n) / kRate);
  });
}

// A chord of four notes with overtones, each note swelling on its own: music
// more than a tone is.
std::vector<int16_t> chord() {
  return stereo([](std::size_t n) {
    const double t = static_cast<double>(n) / kRate;
    double value = 0;
    for (const double note : {196.0, 246.9, 293.7, 392.0}) {
      // The note's frequency also serves as the phase of its swell, which keeps the four notes out
      // of step. The factor stays between 0.7 and 1.3.
      const double swell = 1 + 0.3 * std::sin(2 * std::numbers::pi * 1.3 * t + note);
      for (int overtone = 1; overtone <= 3; ++overtone) {
        value += swell * 1500 / overtone * std::sin(2 * std::numbers::pi * note * overtone * t);
      }
    }
    return value;
  });
}

std::vector<int16_t> noise() {
  // The engine starts from the same seed on each call, so a failing row fails again with the same
  // samples.
  std::mt19937 random(7);
  std::normal_distribution<double> gaussian(0, 3000);
  return stereo([&](std::size_t) { return gaussian(random); });
}

// A soft tone, then a drum-like hit (a decaying burst) 40 frames before the
// damage at frame 10000.
std::vector<int16_t> transient() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(-1, 1);
  return stereo([&](std::size_t n) {
    const double t = static_cast<double>(n) / kRate;
    double value = 2000 * std::sin(2 * std::numbers::pi * 330 * t);
    // The hit starts at full height and falls by a factor e every 300 frames, so at frame 10000 it
    // still has exp(-40 / 300), about 0.88, of its height. The condition also keeps the unsigned n
    // - 9960 from wrapping.
    if (n >= 9960) {
      value += 20000 * std::exp(-static_cast<double>(n - 9960) / 300) * uniform(random);
    }
    return value;
  });
}

// The largest second difference of the left channel over [first, end).
double largestStep(const std::vector<int16_t>& samples, std::size_t first, std::size_t end) {
  double largest = 0;
  // A frame needs a neighbour on either side, hence the start at 1 and the stop one short of end.
  // A straight slope counts as no step (10, 20, 30 gives 30 - 40 + 10 = 0), while a jump shows in
  // full (0, 0, 100 gives 100).
  for (std::size_t frame = std::max<std::size_t>(first, 1); frame + 1 < end; ++frame) {
    const double step = static_cast<double>(samples[2 * frame + 2]) -
                        2 * static_cast<double>(samples[2 * frame]) +
                        static_cast<double>(samples[2 * frame - 2]);
    largest = std::max(largest, std::abs(step));
  }
  return largest;
}

// Signal to error over the run, in dB.
double signalToError(const std::vector<int16_t>& clean, const std::vector<int16_t>& concealed,
                     std::size_t first, std::size_t frames) {
  double signal = 0;
  double error = 0;
  for (std::size_t i = 2 * first; i < 2 * (first + frames); ++i) {
    signal += static_cast<double>(clean[i]) * clean[i];
    error += (static_cast<double>(clean[i]) - concealed[i]) *
             (static_cast<double>(clean[i]) - concealed[i]);
  }
  // The floor of 1 keeps a perfect repair from dividing by zero. A result of 20 dB means that the
  // error has a hundredth of the signal's energy.
  return 10 * std::log10(signal / std::max(error, 1.0));
}

// Both channels count, so the mean is over 2 * frames samples, and frames must be above 0.
double rms(const std::vector<int16_t>& samples, std::size_t first, std::size_t frames) {
  double sum = 0;
  for (std::size_t i = 2 * first; i < 2 * (first + frames); ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  return std::sqrt(sum / static_cast<double>(2 * frames));
}

// Spoils the run as a scratch does: full-scale noise.
std::vector<uint8_t> spoil(std::vector<int16_t>& samples, std::size_t first, std::size_t frames) {
  // One flag stands for both channels of a frame, so the flags number half the samples.
  std::vector<uint8_t> bad(kFrames, 0);
  std::mt19937 random(3);
  for (std::size_t frame = first; frame < first + frames; ++frame) {
    bad[frame] = 1;
    // The cast keeps the low 16 bits of each draw, which spreads the damage over the whole int16_t
    // range. Each channel gets a draw of its own.
    samples[2 * frame] = static_cast<int16_t>(random());
    samples[2 * frame + 1] = static_cast<int16_t>(random());
  }
  return bad;
}

// The signal is held as a function, so its sound is made when the row runs and not when the suite
// is registered.
struct ConcealCase {
  const char* name;
  std::vector<int16_t> (*signal)();
  std::size_t first;
  std::size_t frames;
  Method method;
  double leastSignalToError;  // dB over the run; none asked of noise or a mute
  // How far the concealed stretch's loudness may stray from the clean one's.
  double loudnessFrom;
  double loudnessTo;
};

class SampleConcealmentCases : public testing::TestWithParam<ConcealCase> {};

// An undamaged copy stays as the reference while the spoiled one is repaired in place. The report
// and the flags are checked first, then the sound outside the run, which must be untouched, and
// last the smoothness, nearness and loudness of the repair.
TEST_P(SampleConcealmentCases, HidesTheRunWithoutAStepOfItsOwn) {
  const ConcealCase& row = GetParam();
  const std::vector<int16_t> clean = row.signal();
  std::vector<int16_t> samples = clean;
  std::vector<uint8_t> bad = spoil(samples, row.first, row.frames);

  const auto runs = SampleConcealment::conceal(samples, bad);

  // Comparing with a list of one run also rules out a run that is split or reported twice.
  EXPECT_EQ(runs, (std::vector<SampleConcealment::Run>{{row.first, row.frames, row.method}}));
  EXPECT_TRUE(std::all_of(bad.begin(), bad.end(), [](uint8_t flag) { return flag == 0; }));
  // These are offsets in samples, not frames: a run of 588 at frame 10000 gives 20000 and 21176.
  const auto before = static_cast<std::ptrdiff_t>(2 * row.first);
  const auto after = static_cast<std::ptrdiff_t>(2 * (row.first + row.frames));
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + before, clean.begin()));
  EXPECT_TRUE(std::equal(samples.begin() + after, samples.end(), clean.begin() + after));
  // The window reaches 600 frames past either end so that the seams are judged too. The comparison
  // comes before the subtraction because the unsigned first would wrap for a run at frame 0.
  const std::size_t from = row.first > 600 ? row.first - 600 : 0;
  const std::size_t to = std::min(kFrames, row.first + row.frames + 600);
  // A step no larger than the clean sound's own, with the margin of rounding
  // and of a fade's bend.
  EXPECT_LE(largestStep(samples, from, to), 1.3 * largestStep(clean, from, to) + 4);
  if (row.leastSignalToError > 0) {
    EXPECT_GE(signalToError(clean, samples, row.first, row.frames), row.leastSignalToError);
  }
  const double loudness = rms(samples, row.first, row.frames) / rms(clean, row.first, row.frames);
  EXPECT_GE(loudness, row.loudnessFrom);
  EXPECT_LE(loudness, row.loudnessTo);
}

constexpr std::size_t kFade = SampleConcealment::kFadeFrames;

// The rows at frame 0 and at kFrames - 588 leave sound on one side of the run only. In the muted
// row only the fades carry energy, so the loudness limit grows with the square root of their share
// of the 29400 frames.
INSTANTIATE_TEST_SUITE_P(
    Concealment, SampleConcealmentCases,
    testing::Values(
        ConcealCase{"ToneShortRun", tone, 10000, 12, Method::kInterpolated, 40, 0.95, 1.05},
        ConcealCase{"ToneFortyFrames", tone, 10000, 40, Method::kFilled, 25, 0.9, 1.1},
        ConcealCase{"ToneOneSector", tone, 10000, 588, Method::kFilled, 20, 0.9, 1.1},
        ConcealCase{"ToneFourSectors", tone, 10000, 4 * 588, Method::kFilled, 15, 0.85, 1.15},
        ConcealCase{"ChordOneSector", chord, 10000, 588, Method::kFilled, 10, 0.7, 1.3},
        ConcealCase{"NoiseOneSector", noise, 10000, 588, Method::kFilled, 0, 0.5, 1.3},
        ConcealCase{"TransientBeforeTheRun", transient, 10000, 300, Method::kFilled, 0, 0.2, 1.5},
        ConcealCase{"ToneAtTheStart", tone, 0, 588, Method::kFilled, 20, 0.9, 1.1},
        ConcealCase{"ToneAtTheEnd", tone, kFrames - 588, 588, Method::kFilled, 20, 0.9, 1.1},
        // Fifty sectors: silence but for a fade at either end.
        ConcealCase{"ToneFiftySectors", tone, 1000, 50 * 588, Method::kMuted, 0, 0,
                    1.5 * std::sqrt(static_cast<double>(kFade) / (50 * 588))}),
    named_case::RowName());

TEST(SampleConcealmentTest, AMuteIsSilenceBetweenItsFades) {
  std::vector<int16_t> samples = tone();
  constexpr std::size_t kFirst = 1000;
  constexpr std::size_t kRun = 10 * 588;
  std::vector<uint8_t> bad = spoil(samples, kFirst, kRun);

  SampleConcealment::conceal(samples, bad);

  for (std::size_t frame = kFirst; frame < kFirst + kRun; ++frame) {
    const bool fading = frame < kFirst + kFade || frame >= kFirst + kRun - kFade;
    if (!fading) {
      ASSERT_EQ(samples[2 * frame], 0) << frame;
      ASSERT_EQ(samples[2 * frame + 1], 0) << frame;
    }
  }
  // A fade must leave some sound near either end. Both picks have to lie inside the fades, so this
  // test needs kFade to be at least 20; otherwise the loop above would ask for silence at the
  // second one.
  EXPECT_NE(samples[2 * (kFirst + 5)], 0);
  EXPECT_NE(samples[2 * (kFirst + kRun - 20)], 0);
}

TEST(SampleConcealmentTest, RunsApartAreEachConcealedByTheirLength) {
  std::vector<int16_t> samples = chord();
  std::vector<uint8_t> bad(kFrames, 0);
  for (const auto& [first, frames] :
       {std::pair<std::size_t, std::size_t>{2000, 8}, {2100, 400}, {9000, 3000}}) {
    // Only the flags are set and the samples stay clean, since this test looks at the reported
    // runs alone. Just 92 good frames, 2008 to 2099, part the first two runs, and these must not
    // be joined.
    std::fill_n(bad.begin() + static_cast<std::ptrdiff_t>(first), frames, uint8_t{1});
  }

  EXPECT_EQ(SampleConcealment::conceal(samples, bad),
            (std::vector<SampleConcealment::Run>{{2000, 8, Method::kInterpolated},
                                                 {2100, 400, Method::kFilled},
                                                 {9000, 3000, Method::kMuted}}));
}

// The fill from the waveform against a cubic across the same run, on the
// chord: the reason longer runs are filled.
TEST(SampleConcealmentTest, FillingBeatsInterpolatingOnMusic) {
  const std::vector<int16_t> clean = chord();
  for (const std::size_t frames :
       {std::size_t{64}, std::size_t{200}, std::size_t{588}, std::size_t{2 * 588}}) {
    for (const std::size_t first : {std::size_t{5000}, std::size_t{12345}}) {
      std::vector<int16_t> filled = clean;
      spoil(filled, first, frames);
      // The copy is taken after the spoiling, so both methods start from the same damage. The
      // flags that spoil returns are not needed, as each method is told its run directly.
      std::vector<int16_t> interpolated = filled;
      SampleConcealment::fillFromEitherSide(filled, first, frames);
      SampleConcealment::interpolate(interpolated, first, frames);
      const double fill = signalToError(clean, filled, first, frames);
      const double cubic = signalToError(clean, interpolated, first, frames);
      // Both figures share the same signal energy, so a lead of 6 dB means that the fill's error
      // has less than about a quarter of the cubic's energy.
      EXPECT_GT(fill, cubic + 6) << frames << " frames at " << first << ": fill " << fill
                                 << " dB, cubic " << cubic << " dB";
    }
  }
}

}  // namespace
