// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sample_concealment.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The pitch search: the last kWindow frames of a side are compared with the
// frames a lag before them, for lags from 0.45 ms (2.2 kHz) to 27 ms (37 Hz).
constexpr std::size_t kWindow = 256;
constexpr std::size_t kMinWindow = 16;
constexpr std::size_t kMinLag = 20;
constexpr std::size_t kMaxLag = 1200;
// Frames over which a repeat's join is bent.
constexpr std::size_t kJoinFrames = 48;

int16_t clamped(double value) {
  return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// The good sound beside one run: `before` frames end at the run's first
// frame, `after` frames start past its end.
struct Sides {
  std::span<int16_t> samples;
  std::size_t first;
  std::size_t end;
  std::size_t before;
  std::size_t after;

  double mid(std::size_t frame) const {
    return static_cast<double>(samples[2 * frame]) + static_cast<double>(samples[2 * frame + 1]);
  }
};

// The lag, in frames, at which the sound on one side of the run repeats best,
// from the `available` good frames there: the window nearest the run against
// the frames a lag farther out; 0 when they are too few to tell.
std::size_t bestLag(const Sides& sides, std::size_t available, bool beforeTheRun) {
  const std::size_t window = std::min(kWindow, available / 2);
  if (window < kMinWindow) {
    return 0;
  }
  const std::size_t maxLag = std::min(kMaxLag, available - window);
  if (maxLag < kMinLag) {
    return 0;
  }
  // The window nearest the run, and the frames `lag` farther from it.
  const auto near = [&](std::size_t i) {
    return beforeTheRun ? sides.first - window + i : sides.end + i;
  };
  const auto far = [&](std::size_t i, std::size_t lag) {
    return beforeTheRun ? sides.first - window + i - lag : sides.end + i + lag;
  };
  double nearEnergy = 0;
  for (std::size_t i = 0; i < window; ++i) {
    nearEnergy += sides.mid(near(i)) * sides.mid(near(i));
  }
  std::size_t best = maxLag;
  double bestScore = -2;
  for (std::size_t lag = kMinLag; lag <= maxLag; ++lag) {
    double product = 0;
    double farEnergy = 0;
    for (std::size_t i = 0; i < window; ++i) {
      const double value = sides.mid(far(i, lag));
      product += sides.mid(near(i)) * value;
      farEnergy += value * value;
    }
    const double energy = std::sqrt(nearEnergy * farEnergy);
    const double score = energy > 0 ? product / energy : 0;
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// The sound of one side carried on into the run, for one channel: its last
// period repeated, from the side's edge inwards (entry 0 lies next to the
// edge). Where a period starts again, the step that a sound not quite
// periodic would take there is bent away over a few frames: the repeat
// takes the step from the frame before it that it took in the sound.
std::vector<double> carried(const Sides& sides, bool beforeTheRun, std::size_t lag, int channel,
                            std::size_t count) {
  const auto edge = [&](std::size_t k) {  // k = 1 for the frame next to the run
    const std::size_t frame = beforeTheRun ? sides.first - k : sides.end + k - 1;
    return static_cast<double>(sides.samples[2 * frame + static_cast<std::size_t>(channel)]);
  };
  const std::size_t bend = std::min(kJoinFrames, lag / 2);
  std::vector<double> out(count);
  double offset = 0;
  std::size_t bendLeft = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double base = edge(lag - i % lag);
    if (i % lag == 0) {
      // The repeat's first frame follows edge(lag + 1) in the sound; here it
      // follows `last`.
      const double last = i == 0 ? edge(1) : out[i - 1];
      offset = last - edge(lag + 1);
      bendLeft = bend;
    }
    double value = base;
    if (bendLeft > 0) {
      const auto k = static_cast<double>(bend - bendLeft);
      value += offset * (0.5 + 0.5 * std::cos(std::numbers::pi * k / static_cast<double>(bend)));
      --bendLeft;
    }
    out[i] = value;
  }
  return out;
}

// Rises from 0 to 1 as a raised cosine over `frames`.
double rising(std::size_t i, std::size_t frames) {
  return 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) /
                              static_cast<double>(frames));
}

void fill(const Sides& sides) {
  const std::size_t frames = sides.end - sides.first;
  const std::size_t lagBefore = bestLag(sides, sides.before, true);
  const std::size_t lagAfter = bestLag(sides, sides.after, false);
  for (int channel = 0; channel < 2; ++channel) {
    const std::vector<double> fromBefore =
        lagBefore == 0 ? std::vector<double>() : carried(sides, true, lagBefore, channel, frames);
    const std::vector<double> fromAfter =
        lagAfter == 0 ? std::vector<double>() : carried(sides, false, lagAfter, channel, frames);
    for (std::size_t i = 0; i < frames; ++i) {
      const double weightAfter = lagBefore == 0 ? 1.0 : lagAfter == 0 ? 0.0 : rising(i, frames);
      double value = 0;
      if (lagBefore != 0) {
        value += (1 - weightAfter) * fromBefore[i];
      }
      if (lagAfter != 0) {
        value += weightAfter * fromAfter[frames - 1 - i];
      }
      sides.samples[2 * (sides.first + i) + static_cast<std::size_t>(channel)] = clamped(value);
    }
  }
}

void interpolate(const Sides& sides) {
  // A cubic Hermite from the frame before the run to the frame after it, with
  // the slopes the sound has there.
  const std::size_t frames = sides.end - sides.first;
  const auto span = static_cast<double>(frames + 1);
  for (int channel = 0; channel < 2; ++channel) {
    const auto sample = [&](std::size_t frame) {
      return static_cast<double>(sides.samples[2 * frame + static_cast<std::size_t>(channel)]);
    };
    const double start = sample(sides.first - 1);
    const double end = sample(sides.end);
    const double startSlope = sides.before >= 2 ? start - sample(sides.first - 2) : 0;
    const double endSlope = sides.after >= 2 ? sample(sides.end + 1) - end : 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i + 1) / span;
      const double t2 = t * t;
      const double t3 = t2 * t;
      const double value = (2 * t3 - 3 * t2 + 1) * start + (t3 - 2 * t2 + t) * span * startSlope +
                           (-2 * t3 + 3 * t2) * end + (t3 - t2) * span * endSlope;
      sides.samples[2 * (sides.first + i) + static_cast<std::size_t>(channel)] = clamped(value);
    }
  }
}

void mute(const Sides& sides) {
  const std::size_t frames = sides.end - sides.first;
  const std::size_t fade = std::min(SampleConcealment::kFadeFrames, frames / 2);
  const std::size_t lagBefore = bestLag(sides, sides.before, true);
  const std::size_t lagAfter = bestLag(sides, sides.after, false);
  for (int channel = 0; channel < 2; ++channel) {
    const std::vector<double> fromBefore =
        lagBefore == 0 ? std::vector<double>() : carried(sides, true, lagBefore, channel, fade);
    const std::vector<double> fromAfter =
        lagAfter == 0 ? std::vector<double>() : carried(sides, false, lagAfter, channel, fade);
    for (std::size_t i = 0; i < frames; ++i) {
      double value = 0;
      if (i < fade && lagBefore != 0) {
        value = (1 - rising(i, fade)) * fromBefore[i];
      } else if (i >= frames - fade && lagAfter != 0) {
        value = rising(i - (frames - fade), fade) * fromAfter[frames - 1 - i];
      }
      sides.samples[2 * (sides.first + i) + static_cast<std::size_t>(channel)] = clamped(value);
    }
  }
}

Sides sidesOf(std::span<int16_t> samples, std::size_t first, std::size_t frames,
              std::size_t goodAfter) {
  const std::size_t end = first + frames;
  return Sides{samples, first, end, first, std::min(goodAfter, samples.size() / 2 - end)};
}

}  // namespace

std::vector<SampleConcealment::Run> SampleConcealment::conceal(std::span<int16_t> samples,
                                                               std::span<uint8_t> bad) {
  std::vector<Run> runs;
  const std::size_t total = std::min(samples.size() / 2, bad.size());
  for (std::size_t frame = 0; frame < total;) {
    if (bad[frame] == 0) {
      ++frame;
      continue;
    }
    const std::size_t first = frame;
    while (frame < total && bad[frame] != 0) {
      ++frame;
    }
    // The good frames after the run reach the next flagged one; those before
    // it are good, or concealed already.
    std::size_t goodAfter = 0;
    while (frame + goodAfter < total && bad[frame + goodAfter] == 0) {
      ++goodAfter;
    }
    const Sides sides = sidesOf(samples, first, frame - first, goodAfter);
    Run run{first, frame - first, Method::kMuted};
    if (run.frames <= kInterpolateFrames && sides.before >= 1 && sides.after >= 1) {
      run.method = Method::kInterpolated;
      ::interpolate(sides);
    } else if (run.frames <= kFillFrames) {
      run.method = Method::kFilled;
      fill(sides);
    } else {
      mute(sides);
    }
    std::fill(bad.begin() + static_cast<std::ptrdiff_t>(first),
              bad.begin() + static_cast<std::ptrdiff_t>(frame), uint8_t{0});
    runs.push_back(run);
  }
  return runs;
}

void SampleConcealment::interpolate(std::span<int16_t> samples, std::size_t first,
                                    std::size_t frames) {
  ::interpolate(sidesOf(samples, first, frames, samples.size()));
}

void SampleConcealment::fillFromEitherSide(std::span<int16_t> samples, std::size_t first,
                                           std::size_t frames) {
  fill(sidesOf(samples, first, frames, samples.size()));
}

void SampleConcealment::muteWithFades(std::span<int16_t> samples, std::size_t first,
                                      std::size_t frames) {
  mute(sidesOf(samples, first, frames, samples.size()));
}
