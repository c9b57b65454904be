// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The reads of one sector that did not read cleanly, and what they come to.
//
// With the drive's C2 error bits, each read gives the sector's bytes and a
// bit a byte that the drive could not correct: every byte is taken from a
// read that did not flag it, and the sector is good once no byte is left
// flagged. Without them, only a failed read tells of a scratch: the sector is
// then read again until two reads in a row agree, as careful rippers do; if
// none agree, the frames in which the last two differ are the bad ones.
//
// Whatever is still flagged when the reads are over is for concealment.
class SectorRereading {
 public:
  static constexpr std::size_t kSectorBytes = 2352;
  static constexpr std::size_t kErrorBytes = kSectorBytes / 8;
  static constexpr std::size_t kFrames = kSectorBytes / 4;

  explicit SectorRereading(bool errorBits);

  // Takes one read: `read` false for a read that failed (`sector` and
  // `errors` then say nothing), else the sector and its C2 bits (zero bits
  // from a drive that gives none).
  void take(bool read, std::span<const std::byte> sector, std::span<const std::byte> errors);
  // Whether the reads so far leave nothing in doubt.
  bool settled() const { return settled_; }
  int reads() const { return reads_; }

  // The sector as the reads give it, and a flag a stereo frame for those
  // that stay bad.
  std::span<const std::byte> sector() const { return sector_; }
  std::vector<uint8_t> badFrames() const;

 private:
  bool errorBits_;
  bool settled_ = false;
  int reads_ = 0;
  bool anyRead_ = false;
  std::vector<std::byte> sector_;
  std::vector<uint8_t> badBytes_;    // a flag a byte
  std::vector<std::byte> previous_;  // without C2 bits: the read before
};
