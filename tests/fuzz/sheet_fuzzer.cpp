// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer's entry: one disc image made of the fuzzer's bytes, opened as the
// player opens SONAVEL_CDROM.
//
// The first byte picks what the rest is (its value modulo 6):
//   0  a cue sheet, disc.cue, opened itself
//   1  a cdrdao sheet, disc.toc
//   2  the chunks of a Nero image, disc.nrg, after 152 sectors of silence (a
//      2 s pregap and 2 frames of track, as make-disc-image --track-frames 2
//      writes them)
//   3  a cue sheet, disc.cue, reached through the disc.bin beside it
//   4  a cue sheet, disc.cue, reached through a symbolic link to it
//   5  a cue sheet, rip.cue, read by its FILE lines as the player reads a .cue
// Beside them lie disc.bin, 40 sectors of silence, for the sheets to name, and
// the same silence as disc.wav and disc.flac.
// Everything is written in one temporary folder, removed at exit; libcdio's
// copy of a .toc goes to the temporary folder as it does for the player.

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "cdaudio/disc/cue_disc_source.h"
#include "cdaudio/disc/disc_image_files.h"
#include "cdaudio/disc/libcdio_disc_source.h"

namespace {

constexpr off_t kSectorBytes = 2352;
constexpr off_t kBinSectors = 40;
constexpr off_t kNeroSectors = 152;

// `size` bytes of `data` after `zeros` zero bytes, which take no room on disk.
void writeFile(const QString& path, off_t zeros, const uint8_t* data, size_t size) {
  const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0 || ::ftruncate(file, zeros) != 0 ||
      (size > 0 && ::pwrite(file, data, size, zeros) != static_cast<ssize_t>(size))) {
    std::abort();
  }
  ::close(file);
}

class Folder {
 public:
  Folder() {
    if (!dir_.isValid()) {
      std::abort();
    }
    writeFile(path("disc.bin"), kBinSectors * kSectorBytes, nullptr, 0);
    if (::symlink("disc.cue", QFile::encodeName(path("linked.cue")).constData()) != 0) {
      std::abort();
    }
    writeSound(path("disc.wav"), SF_FORMAT_WAV);
    writeSound(path("disc.flac"), SF_FORMAT_FLAC);
  }

  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

 private:
  static void writeSound(const QString& path, int container) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = container | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    const std::vector<short> silence(static_cast<std::size_t>(kBinSectors) * 588 * 2);
    if (file == nullptr ||
        sf_writef_short(file, silence.data(), kBinSectors * 588) != kBinSectors * 588) {
      std::abort();
    }
    sf_close(file);
  }

  QTemporaryDir dir_;
};

const Folder& folder() {
  static const Folder made;
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const Folder& files = folder();
  const uint8_t* content = data + 1;
  const size_t contentSize = size - 1;
  QString source;
  if (data[0] % 6 == 5) {
    writeFile(files.path("rip.cue"), 0, content, contentSize);
    CueDiscSource rip(files.path("rip.cue"));
    if (const auto toc = rip.open()) {
      std::array<std::byte, 2 * DiscSource::kSectorBytes> sectors{};
      for (int32_t k = 1; k <= toc->trackCount(); ++k) {
        rip.readAudioSectors(toc->track(k).startLsn,
                             std::span(sectors).first(DiscSource::kSectorBytes));
        rip.readAudioSectors(toc->trackEndLsn(k) - 2, sectors);
      }
      rip.present();
    }
    return 0;
  }
  switch (data[0] % 6) {
    case 0:
      writeFile(source = files.path("disc.cue"), 0, content, contentSize);
      break;
    case 1:
      writeFile(source = files.path("disc.toc"), 0, content, contentSize);
      break;
    case 2:
      writeFile(source = files.path("disc.nrg"), kNeroSectors * kSectorBytes, content, contentSize);
      break;
    case 3:
      writeFile(files.path("disc.cue"), 0, content, contentSize);
      source = files.path("disc.bin");
      break;
    default:
      writeFile(files.path("disc.cue"), 0, content, contentSize);
      source = files.path("linked.cue");
      break;
  }

  if (const auto inspected = DiscImageFiles::inspect(source)) {
    inspected->stillThere();
  }
  LibcdioDiscSource disc(source);
  if (const auto toc = disc.open()) {
    std::array<std::byte, DiscSource::kSectorBytes> sector{};
    for (int32_t k = 1; k <= toc->trackCount(); ++k) {
      disc.readAudioSectors(toc->track(k).startLsn, sector);
    }
    disc.present();
  }
  return 0;
}
