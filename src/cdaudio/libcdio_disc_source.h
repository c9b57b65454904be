#pragma once

#include <QString>
#include <memory>

#include "cdaudio/disc_source.h"

struct _CdIo;
struct cdrom_drive_s;
struct cdrom_paranoia_s;

// A drive or a disc image (.cue, .toc, .nrg) read through libcdio.
//
// The source names a device node or an image file; empty means libcdio's default
// drive. libcdio's own messages go to stderr; its habit of ending the process on
// an error message is switched off. A drive's audio is read through
// libcdio-paranoia, which checks and repairs what it reads; an image's plainly.
class LibcdioDiscSource : public DiscSource {
 public:
  explicit LibcdioDiscSource(QString source);
  ~LibcdioDiscSource() override;

  std::optional<DiscToc> open() override;
  void close() override;
  bool present() override;
  bool readAudioSectors(int32_t lsn, std::span<std::byte> out) override;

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
  bool image_ = false;
  bool mediaChanged_ = false;
};
