// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <time.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "cdaudio/disc/audio_file.h"
#include "cdaudio/disc/cue_disc_layout.h"
#include "cdaudio/disc/disc_source.h"

// A disc ripped to a cue sheet and the files it names: one image (.bin, .wav,
// .flac) or one file a track, read by the sheet's FILE lines (LibcueSheetReader)
// and each file as its own header says (SndfileAudioFile). The tracks lie as a
// drive gives them for the same disc (CueDiscLayout), so a rip has the disc ID
// of the disc it came from.
//
// A file the sheet names that is not there, where a file of the same name
// with another audio extension lies beside it (a WAV rip compressed to FLAC
// later), is read in its place, and that is said in one line on stderr; so
// is a name written on Windows (CD1\Album.wav, C:\Music\Album.flac) that is
// found with its backslashes as folder separators, or by its last part
// beside the sheet. A sheet or file that cannot be played is told about in one line that names
// the file and why, and gives no disc.
//
// Relative names are taken in the folder of the sheet itself, its symbolic
// links resolved. A sheet or file replaced, changed or gone, or one whose read
// fails, takes the disc out.
class CueDiscSource : public DiscSource {
 public:
  explicit CueDiscSource(QString sheetPath);
  ~CueDiscSource() override;

  std::optional<DiscToc> open() override;
  void close() override;
  bool present() override;
  bool readAudioSectors(int32_t lsn, std::span<std::byte> out) override;

 private:
  struct Identity {
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    off_t size = 0;
  };
  // What the disc reads from one of the sheet's files; no file for data only.
  struct SheetFile {
    std::unique_ptr<AudioFile> audio;
    int64_t pairs = 0;
  };

  bool watch(const QByteArray& path);
  std::optional<SheetFile> openFile(const QByteArray& sheetFolder, const CueSheet& sheet,
                                    std::size_t file, int64_t& frames);
  void tellWhy(const QString& why) const;

  QString sheetPath_;
  std::vector<Identity> watched_;
  std::vector<SheetFile> files_;
  std::optional<CueDiscLayout> layout_;
  std::vector<int16_t> samples_;  // a read from a file, where it cannot go straight in
  std::atomic<bool> readFailed_ = false;
};
