// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

// Header-only, so that the sound benchmark reads recordings the same way.
//
// Reading recorded sound: which tone, where silence starts, where a stretch of
// the disc's own samples turns up.
namespace tone_analysis {

// Samples of at most this size count as silence.
constexpr int kSilence = 64;

// The frequency of a steady tone, from its zero crossings; 0 for silence.
inline double frequencyHz(std::span<const int16_t> samples, int sampleRate) {
  // Crossings are counted between the two sides of a band around zero, so that
  // noise at the crossing is not counted twice.
  int side = 0;
  int crossings = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int now = samples[i] > kSilence ? 1 : samples[i] < -kSilence ? -1 : 0;
    if (now == 0 || now == side) {
      continue;
    }
    if (side != 0) {
      if (crossings == 0) {
        first = i;
      }
      ++crossings;
      last = i;
    }
    side = now;
  }
  if (crossings < 3) {
    return 0;
  }
  // Crossings 1..n span n-1 half periods.
  return (crossings - 1) / 2.0 * sampleRate / static_cast<double>(last - first);
}

// Whether every sample is silence.
inline bool silent(std::span<const int16_t> samples) {
  return std::all_of(samples.begin(), samples.end(),
                     [](int16_t s) { return std::abs(static_cast<int>(s)) <= kSilence; });
}

// The index after the last sample louder than silence, or 0.
inline std::size_t endOfSound(std::span<const int16_t> samples) {
  const auto loud = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) {
    return std::abs(static_cast<int>(s)) > kSilence;
  });
  return static_cast<std::size_t>(samples.rend() - loud);
}

// Where `needle` occurs first in `haystack` at or after `from`, sample for sample.
inline std::optional<std::size_t> find(std::span<const int16_t> haystack,
                                       std::span<const int16_t> needle, std::size_t from = 0) {
  if (from > haystack.size()) {
    return std::nullopt;
  }
  const auto at = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                              needle.begin(), needle.end());
  if (at == haystack.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(at - haystack.begin());
}

// The left channel of a generated image's .bin beside this cue or .toc sheet,
// or of a generated .nrg from the disc's first sector on (its Nero chunks
// follow the disc's last sample).
inline std::vector<int16_t> imageSamples(const QString& sheetPath) {
  const bool nero = sheetPath.endsWith(QStringLiteral(".nrg"));
  const QString binPath =
      nero ? sheetPath
           : sheetPath.left(sheetPath.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".bin");
  QFile bin(binPath);
  if (!bin.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read " + binPath.toStdString());
  }
  // A generated Nero image starts with track 1's two-second pregap.
  constexpr qint64 kNeroPregapBytes = 150 * 2352;
  const QByteArray bytes = nero ? bin.readAll().mid(kNeroPregapBytes) : bin.readAll();
  std::vector<int16_t> left(static_cast<std::size_t>(bytes.size()) / 4);
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::memcpy(&left[i], bytes.constData() + i * 4, sizeof(int16_t));
  }
  return left;
}

}  // namespace tone_analysis
