// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/drive_capabilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

struct CapabilitiesCase {
  const char* name;
  std::vector<uint8_t> answer;
  // Empty when the answer must be refused.
  std::optional<DriveCapabilities> capabilities;
};

// A MODE SENSE(10) answer: its header with `descriptors` bytes of block
// descriptors, then a capabilities page whose byte 5 is `audio`.
std::vector<uint8_t> modeSense(uint8_t audio, uint8_t descriptors = 0, uint8_t page = 0x2A) {
  // The 8-byte header, the descriptors, then a 28-byte page: its code, its length byte and the 26
  // bytes which that length counts.
  std::vector<uint8_t> answer(8 + descriptors + 28, 0);
  answer[7] = descriptors;
  // The page moves with the descriptors: with 8 bytes of them it starts at byte 16 and its audio
  // byte is at 21, so a reader with a fixed offset fails AfterBlockDescriptors.
  answer[8 + descriptors] = page;
  answer[8 + descriptors + 1] = 26;
  answer[8 + descriptors + 5] = audio;
  return answer;
}

class DriveCapabilitiesCases : public testing::TestWithParam<CapabilitiesCase> {};

TEST_P(DriveCapabilitiesCases, ReadsTheAudioBitsOfThePage) {
  const auto found = DriveCapabilities::fromModeSense(GetParam().answer);
  // Both sides must agree here, because the checks below dereference the expected value whenever
  // one was found.
  ASSERT_EQ(found.has_value(), GetParam().capabilities.has_value());
  if (found) {
    EXPECT_EQ(found->c2Pointers, GetParam().capabilities->c2Pointers);
    EXPECT_EQ(found->accurateStream, GetParam().capabilities->accurateStream);
  }
}

// Bit 4 (0x10) stands for C2 pointers and bit 1 (0x02) for an accurate stream, so 0x13 gives both
// and 0x11 only the first; bit 0 changes neither. ShortAnswer has a valid page code but ends after
// the page's length byte, before the audio byte.
INSTANTIATE_TEST_SUITE_P(
    ModeSense, DriveCapabilitiesCases,
    testing::Values(
        CapabilitiesCase{"C2AndAccurate", modeSense(0x13), DriveCapabilities{true, true}},
        CapabilitiesCase{"AccurateOnly", modeSense(0x03), DriveCapabilities{false, true}},
        CapabilitiesCase{"C2Only", modeSense(0x11), DriveCapabilities{true, false}},
        CapabilitiesCase{"AfterBlockDescriptors", modeSense(0x10, 8),
                         DriveCapabilities{true, false}},
        // The page code's saveable bit (0x80) is not part of the code.
        CapabilitiesCase{"SaveablePage", modeSense(0x10, 0, 0xAA), DriveCapabilities{true, false}},
        CapabilitiesCase{"AnotherPage", modeSense(0x13, 0, 0x01), std::nullopt},
        CapabilitiesCase{"ShortAnswer", {0, 6, 0, 0, 0, 0, 0, 0, 0x2A, 26}, std::nullopt},
        CapabilitiesCase{"Empty", {}, std::nullopt}),
    named_case::RowName());

}  // namespace
