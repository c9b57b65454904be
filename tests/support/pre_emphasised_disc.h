// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "support/tone_analysis.h"

// Header-only, like the recording it reads.
//
// A disc of tones at 1, 5, 10 and 16 kHz, first flagged for pre-emphasis, then
// the same tones unflagged, a second each, with seeded noise on top so that
// every stretch of it is found in a recording at one place only. Unflagged
// run-in and run-out tracks come first and last, which are not measured: a
// recording may miss the first moments of a stream, and PipeWire's monitor
// the last moments before the stream runs dry. Played with
// de-emphasis, a flagged tone is heard as much quieter than its unflagged twin
// as the standard curve says; an unflagged track is heard sample for sample.
namespace pre_emphasised_disc {

struct Track {
  int32_t toneHz;
  bool flagged;
};

constexpr int kRate = 44100;
constexpr int32_t kTrackFrames = 75;
constexpr std::size_t kTrackSamples = kTrackFrames * (kRate / 75);
constexpr std::array<Track, 10> kTracks{{{440, false},
                                         {1000, true},
                                         {5000, true},
                                         {10000, true},
                                         {16000, true},
                                         {1000, false},
                                         {5000, false},
                                         {10000, false},
                                         {16000, false},
                                         {440, false}}};
// The measured tracks, from kFirstMeasured to before kEndMeasured, and the
// unflagged twin of flagged track k (counting from 0).
constexpr std::size_t kFirstMeasured = 1;
constexpr std::size_t kEndMeasured = kTracks.size() - 1;
constexpr std::size_t kTwinOffset = 4;

// What the generator is given to write it at `path` (.cue, .toc or .nrg).
inline QStringList generatorArguments(const QString& path) {
  QStringList arguments{QStringLiteral("--out"), path, QStringLiteral("--noise"),
                        QStringLiteral("7")};
  for (const Track& track : kTracks) {
    arguments << QStringLiteral("--track-frames") << QString::number(kTrackFrames)
              << QStringLiteral("--tone") << QString::number(track.toneHz);
    if (track.flagged) {
      arguments << QStringLiteral("--pre-emphasis");
    }
  }
  return arguments;
}

// The standard curve: the analogue shelf (1 + j w 15 us) / (1 + j w 50 us).
inline double curveDb(double hz) {
  const double w = 2.0 * std::numbers::pi * hz;
  const double zero = w * 15e-6;
  const double pole = w * 50e-6;
  return 10.0 * std::log10((1.0 + zero * zero) / (1.0 + pole * pole));
}

// The level of the tone at `hz` in these samples: the size of its own term of
// the Fourier sum, which the noise spread over every other frequency hardly
// touches.
inline double toneLevel(std::span<const int16_t> samples, double hz) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double phase = -2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
    sum += static_cast<double>(samples[i]) * std::polar(1.0, phase);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(samples.size());
}

// Where the disc's first sample is in `heard` (before its start when the
// recording missed part of the run-in), found by the first unflagged twin,
// which is heard as the image holds it; nullopt when it is not heard so, or
// when the recording misses a measured track.
inline std::optional<int64_t> discStartIn(std::span<const int16_t> heard,
                                          std::span<const int16_t> image) {
  const std::size_t twin = (kFirstMeasured + kTwinOffset) * kTrackSamples;
  const auto at = tone_analysis::find(heard, image.subspan(twin, kRate / 20));
  if (!at) {
    return std::nullopt;
  }
  const int64_t start = static_cast<int64_t>(*at) - static_cast<int64_t>(twin);
  const auto firstMeasured = static_cast<int64_t>(kFirstMeasured * kTrackSamples);
  const auto end = static_cast<int64_t>(kEndMeasured * kTrackSamples);
  if (start + firstMeasured < 0 || start + end > static_cast<int64_t>(heard.size())) {
    return std::nullopt;
  }
  return start;
}

// Track k (counting from 0, at least kFirstMeasured) as heard from a disc that
// starts at `discStart`, or as the image holds it (start 0).
inline std::span<const int16_t> track(std::span<const int16_t> samples, int64_t discStart,
                                      std::size_t k) {
  return samples.subspan(
      static_cast<std::size_t>(discStart + static_cast<int64_t>(k * kTrackSamples)), kTrackSamples);
}

// How much quieter flagged track k is heard than its unflagged twin, in dB,
// over the middle half of each (whole cycles of every tone).
inline double heardDropDb(std::span<const int16_t> heard, int64_t discStart, std::size_t k) {
  const auto middle = [&](std::size_t index) {
    return track(heard, discStart, index).subspan(kTrackSamples / 4, kTrackSamples / 2);
  };
  const double hz = kTracks[k].toneHz;
  return 20.0 * std::log10(toneLevel(middle(k), hz) / toneLevel(middle(k + kTwinOffset), hz));
}

}  // namespace pre_emphasised_disc
