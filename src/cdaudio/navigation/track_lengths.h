// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

// The program-wide table of track lengths in ms: entries 0 to 100, all 0 at
// start; entry k is the length of track k. Any other index is refused with
// std::out_of_range before anything is read or written.
class TrackLengths {
 public:
  static constexpr int kFirstIndex = 0;
  static constexpr int kLastIndex = 100;

  int32_t at(int index) const;
  void set(int index, int32_t lengthMs);

 private:
  static void checkIndex(int index);

  std::array<int32_t, kLastIndex + 1> entries_{};
};
