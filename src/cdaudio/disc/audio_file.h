// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>

// One audio file that a cue sheet names, read as CD audio: 16-bit stereo
// samples at 44.1 kHz.
class AudioFile {
 public:
  static constexpr int32_t kSampleRate = 44100;
  static constexpr int32_t kChannels = 2;

  virtual ~AudioFile() = default;
  // Stereo sample pairs in the file.
  virtual int64_t frames() const = 0;
  // Reads out.size() / 2 pairs from pair `at` on, left then right; false when
  // they cannot all be read.
  virtual bool read(int64_t at, std::span<int16_t> out) = 0;
};

// How a file the sheet names is to be taken.
enum class AudioFileLayout {
  kHeader,           // a sound file whose header says what it holds (WAV, FLAC, AIFF...)
  kRawLittleEndian,  // BINARY: CD audio as a drive reads it
  kRawBigEndian,     // MOTOROLA: the same, each sample's bytes swapped
};

// The file opened, or why it cannot be: missing, not a regular file, not
// readable, not PCM, not 44.1 kHz, not stereo, not 16-bit, in a few words.
using OpenedAudioFile = std::variant<std::unique_ptr<AudioFile>, QString>;
