// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What a drive says of its audio reading in the capabilities page (2Ah) of
// MODE SENSE(10): whether READ CD gives C2 error pointers, and whether its
// CD-DA stream is accurate (a read that starts anywhere lands on the same
// sample).
struct DriveCapabilities {
  bool c2Pointers = false;
  bool accurateStream = false;

  // The capabilities of a MODE SENSE(10) answer (its 8-byte header, then the
  // page); nullopt when the answer holds no capabilities page.
  static std::optional<DriveCapabilities> fromModeSense(std::span<const uint8_t> answer);
};
