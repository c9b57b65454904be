// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cdaudio/disc/disc_toc.h"

// Where the device's disc comes from: a drive or a disc image.
//
// open() and close() run while nothing reads. In between, the thread that
// reads owns the disc: only it asks a drive anything (readAudioSectors() and
// checkPresence()), because the kernel holds a drive's lock across each
// request, and a question from another thread would wait behind a read in
// progress, seconds long on a scratched disc. present() only looks at what
// was found, so the player may ask it beside the reads.
class DiscSource {
 public:
  static constexpr std::size_t kSectorBytes = 2352;
  // READ CD's C2 error bits of a sector: one a byte, the first byte's the
  // most significant bit.
  static constexpr std::size_t kErrorBytes = kSectorBytes / 8;

  // How fast a drive is to turn: slowly while the read-ahead is full, at
  // its fastest to fill it again.
  enum class ReadSpeed { kQuiet, kRefill };

  virtual ~DiscSource() = default;

  // Opens the drive or image, releasing whatever was open, and reads its table of
  // contents; nullopt when there is no drive, no disc or nothing readable.
  virtual std::optional<DiscToc> open() = 0;
  // Whether the last open() found a drive still getting its disc ready (just
  // closed or just given a disc): no disc yet, but an open() a little later
  // may find one.
  virtual bool becomingReady() const { return false; }
  // Releases the drive or image; nothing is read afterwards.
  virtual void close() = 0;
  // Whether the disc read by open() is still there, as far as is known. Never
  // waits: a look at what the reading thread found, or at the image file.
  virtual bool present() = 0;
  // From the reading thread, between reads: asks whether the disc read by
  // open() is still there, for present() to tell. Cheap; a source that
  // present() answers for by itself needs nothing here.
  virtual void checkPresence() {}
  // Reads out.size() / kSectorBytes raw audio sectors (16-bit little-endian
  // stereo at 44.1 kHz) starting at `lsn`; false when they cannot all be read.
  virtual bool readAudioSectors(int32_t lsn, std::span<std::byte> out) = 0;

  // Whether readAudioSectorsWithErrors() gives the drive's C2 error bits
  // (as far as open() found out); without them it tells only of reads that fail.
  virtual bool givesErrorBits() const { return false; }
  // readAudioSectors(), and the C2 bits of each sector into `errors`
  // (kErrorBytes a sector): zero from a source without them.
  virtual bool readAudioSectorsWithErrors(int32_t lsn, std::span<std::byte> out,
                                          std::span<std::byte> errors) {
    std::fill(errors.begin(), errors.end(), std::byte{0});
    return readAudioSectors(lsn, out);
  }
  // From the reading thread, for a track whose preEmphasisMayBeInQ is set:
  // whether the Q sub-channel of its first sectors flags pre-emphasis. A
  // drive is asked once a track, when the reading first reaches it, and not
  // while the disc opens: that would be a seek a track before any sound.
  virtual bool preEmphasisInQ(int32_t /*trackStartLsn*/) { return false; }
  // From the reading thread: asks a drive to turn at this speed. A drive that
  // refuses goes on at its own.
  virtual void setReadSpeed(ReadSpeed) {}
};
