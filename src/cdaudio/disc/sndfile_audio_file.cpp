// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/sndfile_audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include "common/regular_file.h"

namespace {

QString bitsOf(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return QStringLiteral("8-bit");
    case SF_FORMAT_PCM_24:
      return QStringLiteral("24-bit");
    case SF_FORMAT_PCM_32:
      return QStringLiteral("32-bit");
    default:
      return {};
  }
}

// Why a sound file of this format cannot be played as CD audio; empty if it can.
QString misfitOf(const SF_INFO& info) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if (subtype != SF_FORMAT_PCM_16) {
    const QString bits = bitsOf(subtype);
    return bits.isEmpty() ? QStringLiteral("is not PCM audio")
                          : QStringLiteral("is %1 PCM, not 16-bit").arg(bits);
  }
  if (info.samplerate != AudioFile::kSampleRate) {
    return QStringLiteral("is at %1 Hz, not 44100 Hz").arg(info.samplerate);
  }
  if (info.channels != AudioFile::kChannels) {
    return QStringLiteral("has %1 channel%2, not 2 (stereo)")
        .arg(info.channels)
        .arg(info.channels == 1 ? QString() : QStringLiteral("s"));
  }
  return {};
}

}  // namespace

OpenedAudioFile SndfileAudioFile::open(const QByteArray& path, AudioFileLayout layout) {
  auto opened = regular_file::OpenOrSayWhy(path);
  if (auto* why = std::get_if<QString>(&opened)) {
    return *why;
  }
  regular_file::File descriptor = std::move(std::get<regular_file::File>(opened));
  // libsndfile closes the descriptor of an open that fails, so each try is
  // given a copy of its own.
  const auto tryOpen = [&](SF_INFO& info) {
    const int copy = ::fcntl(descriptor.fd(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      return static_cast<SNDFILE*>(nullptr);
    }
    ::lseek(copy, 0, SEEK_SET);
    return sf_open_fd(copy, SFM_READ, &info, SF_TRUE);
  };
  SF_INFO info{};
  SNDFILE* file = tryOpen(info);
  if (file == nullptr && layout != AudioFileLayout::kHeader) {
    info = SF_INFO{};
    info.samplerate = kSampleRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 |
                  (layout == AudioFileLayout::kRawBigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    file = tryOpen(info);
  }
  if (file == nullptr) {
    return QStringLiteral("is not a sound file libsndfile can read (%1)")
        .arg(QString::fromUtf8(sf_strerror(nullptr)));
  }
  const QString misfit = misfitOf(info);
  if (!misfit.isEmpty()) {
    sf_close(file);
    return misfit;
  }
  return std::unique_ptr<AudioFile>(new SndfileAudioFile(file, static_cast<int64_t>(info.frames)));
}

SndfileAudioFile::~SndfileAudioFile() {
  sf_close(file_);
}

bool SndfileAudioFile::read(int64_t at, std::span<int16_t> out) {
  const auto pairs = static_cast<sf_count_t>(out.size() / kChannels);
  if (at < 0 || at + pairs > frames_) {
    return false;
  }
  if (at != next_ && sf_seek(file_, at, SEEK_SET) != at) {
    next_ = -1;
    return false;
  }
  const sf_count_t got = sf_readf_short(file_, out.data(), pairs);
  next_ = got == pairs ? at + pairs : -1;
  return got == pairs;
}
