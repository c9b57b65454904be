// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <utility>

#include "cdaudio/disc/audio_file.h"

struct sf_private_tag;

// An audio file read through libsndfile: WAV, FLAC, AIFF and the other PCM
// containers it decodes, whose own header decides what they hold, or raw CD
// audio in either byte order. Only a regular file is opened, without waiting
// on what the path names (a FIFO would block an open() for ever).
class SndfileAudioFile : public AudioFile {
 public:
  // A file of a raw layout that has a sound file's header after all is read
  // as its header says.
  static OpenedAudioFile open(const QByteArray& path, AudioFileLayout layout);

  ~SndfileAudioFile() override;
  SndfileAudioFile(const SndfileAudioFile&) = delete;
  SndfileAudioFile& operator=(const SndfileAudioFile&) = delete;

  int64_t frames() const override { return frames_; }
  bool read(int64_t at, std::span<int16_t> out) override;

 private:
  SndfileAudioFile(sf_private_tag* file, int64_t frames) : file_(file), frames_(frames) {}

  sf_private_tag* file_;  // closes its own copy of the file's descriptor
  int64_t frames_;
  int64_t next_ = 0;  // where the last read ended: no seek to read on from there
};
