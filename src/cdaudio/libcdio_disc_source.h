#pragma once

#include <QString>
#include <memory>

#include "cdaudio/disc_source.h"

struct _CdIo;

// A drive or a disc image (.cue, .toc, .nrg) read through libcdio.
//
// The source names a device node or an image file; empty means libcdio's default
// drive. libcdio's own messages go to stderr; its habit of ending the process on
// an error message is switched off.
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

  QString source_;
  Handle disc_;  // reads the table of contents and the audio
  // A drive's status is asked on a handle of its own, so that the presence check
  // never waits for a read in progress on the other one.
  Handle status_;
  bool image_ = false;
  bool mediaChanged_ = false;
};
