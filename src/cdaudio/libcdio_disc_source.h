#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "cdaudio/disc_image_files.h"
#include "cdaudio/disc_source.h"

class QTemporaryFile;

struct _CdIo;
struct cdrom_drive_s;
struct cdrom_paranoia_s;

// A drive or a disc image (.cue, .toc, .nrg) read through libcdio.
//
// The source names a device node or an image file; empty means libcdio's default
// drive. Only a regular file or a block device is opened (see DiscImageFiles).
// libcdio's errors go to stderr, its warnings only with SONAVEL_DEBUG set; its
// habit of ending the process on an error message is switched off. A drive's
// audio is read through libcdio-paranoia, which checks and repairs what it
// reads; an image's plainly.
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
  void close() override;
  bool present() override;
  bool readAudioSectors(int32_t lsn, std::span<std::byte> out) override;

  // Whether an answer of cdio_get_media_changed() says the disc was changed:
  // only 1 does; 0 is no change and a negative answer a drive that cannot tell.
  static bool isMediaChange(int answer);

 private:
  struct HandleCloser {
    void operator()(_CdIo* handle) const;
  };
  using Handle = std::unique_ptr<_CdIo, HandleCloser>;
  struct DriveCloser {
    void operator()(cdrom_drive_s* drive) const;
  };
  struct ParanoiaFree {
    void operator()(cdrom_paranoia_s* paranoia) const;
  };

  // Whether an image's file reaches its lead-out.
  bool imageHoldsItsLastSector();
  // Sets up error-correcting reads on a drive; plain reads stay when it cannot.
  void openParanoia();
  bool readWithParanoia(int32_t lsn, std::span<std::byte> out);

  QString source_;
  Handle disc_;  // reads the table of contents and the audio
  // A drive's status is asked on a handle of its own, so that the presence check
  // never waits for a read in progress on the other one.
  Handle status_;
  // Declared after disc_, whose handle they use: they are released first.
  std::unique_ptr<cdrom_drive_s, DriveCloser> drive_;
  std::unique_ptr<cdrom_paranoia_s, ParanoiaFree> paranoia_;
  int32_t paranoiaNextLsn_ = -1;  // where paranoia reads next without a seek
  std::optional<DiscImageFiles> files_;
  std::unique_ptr<QTemporaryFile> tocCopy_;  // what libcdio reads for a .toc
  int32_t leadOutLsn_ = 0;
  bool image_ = false;
  bool mediaChanged_ = false;
  // Set by the reader thread, read by the presence check.
  std::atomic<bool> imageReadFailed_ = false;
};
