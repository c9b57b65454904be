// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "cdaudio/disc/disc_image_files.h"
#include "cdaudio/disc/disc_source.h"

class QTemporaryFile;

struct _CdIo;

// A drive or a disc image (.cue, .toc, .nrg) read through libcdio.
//
// The source names a device node or an image file; empty means the first of
// libcdio's drives that holds an audio disc, else the first (DriveChoice).
// Only a regular file or a block device is opened (see DiscImageFiles).
// libcdio's errors and warnings, and every failure of a libcdio call with its
// reason, go to stderr only with SONAVEL_DEBUG set; its habit of ending the
// process on an error message is switched off.
//
// A drive's audio is read with READ CD, which gives CD-DA little-endian on
// every MMC drive, so nothing guesses the byte order; with the C2 error
// field where the drive's capabilities page offers it. Its speed is asked
// with SET CD SPEED, else the kernel's CDROM_SELECT_SPEED; a drive that
// refuses both is asked no more. libcdio-paranoia is not
// used: its guess at the byte order fails on an unreadable sector at the start
// of a track and then swaps every sector, and with an unreadable sector among
// the first four of the disc it hands back a pointer past its own buffer.
// Whether the disc is still in a drive is asked on the reading thread
// (checkPresence()); present() only tells what was found.
//
// A user who may not open the drive is told why in one line on stderr. A drive that is
// getting its disc ready is told apart from an empty one (becomingReady()).
//
// An image whose files went, shrank, were replaced or could not be read is
// taken out: a drive's unreadable sector is a scratch, an image's is data that
// is gone.
//
// An image that cannot be opened as a disc, or whose sheet has tracks out of
// their place, is told about in one line on stderr naming the file and why;
// the tracks in their place still make a disc (see PlayableTracks).
class LibcdioDiscSource : public DiscSource {
 public:
  explicit LibcdioDiscSource(QString source);
  ~LibcdioDiscSource() override;

  std::optional<DiscToc> open() override;
  bool becomingReady() const override { return becomingReady_; }
  void close() override;
  bool present() override;
  void checkPresence() override;
  bool readAudioSectors(int32_t lsn, std::span<std::byte> out) override;
  bool givesErrorBits() const override { return errorBits_; }
  bool readAudioSectorsWithErrors(int32_t lsn, std::span<std::byte> out,
                                  std::span<std::byte> errors) override;
  void setReadSpeed(ReadSpeed speed) override;
  bool preEmphasisInQ(int32_t trackStartLsn) override;

  // SET CD SPEED's read speed while the read-ahead is full: 4x (706 kB/s),
  // quiet, and still four times what is played.
  static constexpr int kQuietKilobytesPerSecond = 706;
  static constexpr int kQuietSpeed = 4;

  // Whether an answer of cdio_get_media_changed() says the disc was changed:
  // only 1 does; 0 is no change and a negative answer a drive that cannot tell.
  static bool isMediaChange(int answer);
  // Whether a failed request to a drive, with this errno, says the drive is
  // gone (unplugged) rather than that it cannot tell.
  static bool isDriveGone(int error);

  // libcdio finds an image's sectors at 2352 bytes times the frame in 32-bit
  // arithmetic: it reads no frame whose data starts past the file's first 2 GiB.
  static constexpr int32_t kFramesLibcdioReads =
      static_cast<int32_t>(std::numeric_limits<int32_t>::max() / kSectorBytes) + 1;

 private:
  struct HandleCloser {
    void operator()(_CdIo* handle) const;
  };
  using Handle = std::unique_ptr<_CdIo, HandleCloser>;
  // Whether the drive at `path` can be opened and has a disc that is not
  // still spinning up; says why not on stderr when the user may not open it.
  bool driveReady(const QByteArray& path);
  // Where a .toc's copy is written for the moment libcdio reads it.
  static QString folderForTocCopy();
  // Whether an image's lead-out lies past what libcdio reads, with the data
  // there, so that only libcdio keeps the rest from being played.
  bool reachesPastWhatLibcdioReads(int32_t leadOutLsn);
  // Whether an image's file reaches its lead-out.
  bool imageHoldsItsLastSector();
  // cdio_read_audio_sectors(), its failure told at debug level with libcdio's reason.
  bool readSectors(std::byte* out, int32_t lsn, uint32_t sectors);
  bool readDrive(int32_t lsn, std::span<std::byte> out);
  // Whether MODE SENSE's capabilities page says READ CD gives C2 error pointers.
  bool driveGivesErrorBits();

  QString source_;
  Handle disc_;  // reads the table of contents and the audio
  std::optional<DiscImageFiles> files_;
  std::unique_ptr<QTemporaryFile> tocCopy_;  // what libcdio reads for a .toc, while it opens
  int32_t leadOutLsn_ = 0;
  bool image_ = false;
  bool becomingReady_ = false;
  // The drive's, found by open(); the speed as last asked, by the reading thread.
  bool errorBits_ = false;
  std::optional<ReadSpeed> speed_;
  bool speedRefused_ = false;
  std::vector<std::byte> withErrors_;  // READ CD's blocks of a sector and its C2 bits
  // A drive's tracks that the table leaves unflagged, set by open(); their
  // flags in Q, learned by the reading thread.
  struct QFlag {
    int32_t startLsn = 0;
    uint32_t sectors = 0;  // of the track
    std::optional<bool> preEmphasis;
  };
  std::vector<QFlag> qFlags_;
  bool qRefused_ = false;  // the drive gave no sub-channel
  // Set by the reading thread, read by the presence check.
  std::atomic<bool> driveDiscGone_ = false;
  std::atomic<bool> imageReadFailed_ = false;
};
