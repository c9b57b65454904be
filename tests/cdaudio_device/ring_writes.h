// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cdaudio/sound/audio_ring_buffer.h"

// Appends a copy of `data` the way the reader thread fills the ring: reserve,
// fill in place, commit. False once `generation` is over.
inline bool WriteToRing(AudioRingBuffer& ring, uint64_t generation,
                        std::span<const std::byte> data) {
  auto room = ring.reserve(generation, data.size());
  if (!room) {
    return false;
  }
  std::copy_n(data.begin(), room->first().size(), room->first().begin());
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(room->first().size()), data.end(),
            room->second().begin());
  return room->commit();
}
