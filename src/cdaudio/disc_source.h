#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cdaudio/disc_toc.h"

// Where the device's disc comes from: a drive or a disc image.
//
// open() and close() run while nothing reads. present() may run beside
// readAudioSectors(), one caller each: the player asks for presence while the
// sound path reads.
class DiscSource {
 public:
  static constexpr std::size_t kSectorBytes = 2352;

  virtual ~DiscSource() = default;

  // Opens the drive or image, releasing whatever was open, and reads its table of
  // contents; nullopt when there is no drive, no disc or nothing readable.
  virtual std::optional<DiscToc> open() = 0;
  // Releases the drive or image; nothing is read afterwards.
  virtual void close() = 0;
  // Whether the disc read by open() is still there. Cheap: a status query or a
  // look at the image file, never a read of the disc.
  virtual bool present() = 0;
  // Reads out.size() / kSectorBytes raw audio sectors (16-bit little-endian
  // stereo at 44.1 kHz) starting at `lsn`; false when they cannot be read.
  virtual bool readAudioSectors(int32_t lsn, std::span<std::byte> out) = 0;
};
