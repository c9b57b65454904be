// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/navigation/track_lengths.h"

#include <stdexcept>
#include <string>

void TrackLengths::checkIndex(int index) {
  if (index < kFirstIndex || index > kLastIndex) {
    throw std::out_of_range("TrackLengths has no entry " + std::to_string(index) +
                            " (entries 0 to 100)");
  }
}

int32_t TrackLengths::at(int index) const {
  checkIndex(index);
  return entries_[static_cast<size_t>(index)];
}

void TrackLengths::set(int index, int32_t lengthMs) {
  checkIndex(index);
  entries_[static_cast<size_t>(index)] = lengthMs;
}
