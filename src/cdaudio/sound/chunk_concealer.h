// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cdaudio/sound/sample_concealment.h"

// Conceals the bad frames of the reader's chunks, one after the other, each
// with the sound on either side of it: the end of the chunk before (kept
// here, as the ring's copy may be played already) and what the reader read
// past the chunk's end, when a run reaches it.
class ChunkConcealer {
 public:
  // Enough for the widest pitch search of a side.
  static constexpr std::size_t kHistoryFrames = 4 * 588;

  ChunkConcealer() { history_.reserve(2 * kHistoryFrames); }

  // The next chunk does not follow the last one (a jump, a data track).
  void forget() { history_.clear(); }
  // Conceals the frames flagged in `bad` (one a stereo frame of the pieces,
  // which hold 16-bit little-endian stereo, in order), clearing their flags;
  // `after` (with `afterBad`) is sound that follows, for context only. Keeps
  // the chunk's end for the next one. The runs count frames from the chunk's
  // start; a run begun past the chunk's end is left out.
  std::vector<SampleConcealment::Run> conceal(std::span<const std::span<std::byte>> pieces,
                                              std::span<uint8_t> bad,
                                              std::span<const std::byte> after,
                                              std::span<const uint8_t> afterBad);
  // Keeps the end of a chunk that needed nothing.
  void remember(std::span<const std::span<std::byte>> pieces);

 private:
  std::vector<int16_t> history_;  // interleaved stereo, at most kHistoryFrames
};
