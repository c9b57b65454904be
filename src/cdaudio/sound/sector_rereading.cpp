// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sector_rereading.h"

#include <algorithm>
#include <cassert>

namespace {

// Merges successive reads of one sector into a single copy with a bad flag for each byte. take()
// updates both until settled_ stops further changes; badFrames() reduces the flags to stereo
// frames. All bytes start bad, so a sector whose reads all fail stays wholly bad.
bool flagged(std::span<const std::byte> errors, std::size_t byte) {
  // The first byte's bit is the most significant.
  return (std::to_integer<unsigned>(errors[byte / 8]) & (0x80U >> (byte % 8))) != 0;
}

}  // namespace

SectorRereading::SectorRereading(bool errorBits)
    : errorBits_(errorBits), sector_(kSectorBytes), badBytes_(kSectorBytes, 1) {}

void SectorRereading::take(bool read, std::span<const std::byte> sector,
                           std::span<const std::byte> errors) {
  // Failed reads count too, though they change nothing else.
  ++reads_;
  if (!read || settled_) {
    return;
  }
  assert(sector.size() == kSectorBytes && errors.size() == kErrorBytes);
  if (errorBits_) {
    for (std::size_t byte = 0; byte < kSectorBytes; ++byte) {
      // A byte once taken unflagged is kept, so a later flagged read cannot spoil it.
      if (badBytes_[byte] != 0 && !flagged(errors, byte)) {
        sector_[byte] = sector[byte];
        badBytes_[byte] = 0;
      }
    }
    settled_ = std::none_of(badBytes_.begin(), badBytes_.end(), [](uint8_t bad) { return bad; });
    return;
  }
  std::copy(sector.begin(), sector.end(), sector_.begin());
  if (anyRead_) {
    for (std::size_t byte = 0; byte < kSectorBytes; ++byte) {
      // Failed reads leave previous_ alone: A, failure, A settles, while A, B, A does not.
      badBytes_[byte] = sector[byte] != previous_[byte] ? 1 : 0;
    }
    settled_ = std::none_of(badBytes_.begin(), badBytes_.end(), [](uint8_t bad) { return bad; });
  } else {
    // A read the drive found no fault in, not yet confirmed: what the reads
    // come to if time allows no other.
    std::fill(badBytes_.begin(), badBytes_.end(), uint8_t{0});
  }
  previous_.assign(sector.begin(), sector.end());
  anyRead_ = true;
}

std::vector<uint8_t> SectorRereading::badFrames() const {
  std::vector<uint8_t> frames(kFrames, 0);
  for (std::size_t byte = 0; byte < kSectorBytes; ++byte) {
    // One bad byte spoils its whole frame: byte 5 marks frame 1, byte 2351 frame 587.
    frames[byte / 4] = static_cast<uint8_t>(frames[byte / 4] | badBytes_[byte]);
  }
  return frames;
}
