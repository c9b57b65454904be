// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/drive_capabilities.h"

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr uint8_t kCapabilitiesPage = 0x2A;
// Byte 5 of the page.
constexpr uint8_t kAccurateStream = 0x02;
constexpr uint8_t kC2Pointers = 0x10;

}  // namespace

std::optional<DriveCapabilities> DriveCapabilities::fromModeSense(std::span<const uint8_t> answer) {
  if (answer.size() < kHeaderBytes) {
    return std::nullopt;
  }
  // The header's block descriptor length (bytes 6-7) comes before the page.
  const std::size_t descriptors = (std::size_t{answer[6]} << 8) | answer[7];
  const std::size_t page = kHeaderBytes + descriptors;
  if (answer.size() < page + 6 || (answer[page] & 0x3F) != kCapabilitiesPage ||
      answer[page + 1] < 4) {
    return std::nullopt;
  }
  const uint8_t audio = answer[page + 5];
  return DriveCapabilities{(audio & kC2Pointers) != 0, (audio & kAccurateStream) != 0};
}
