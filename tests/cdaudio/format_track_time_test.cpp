// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "cdaudio/navigation/track_navigation.h"

TEST(FormatTrackTimeTest, GivesMinutesAndSecondsByTheRoundingAndTextRules) {
  const struct {
    int32_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00"},
      {9'000, "00:09"},
      {59'499, "00:59"},
      {59'500, "01:00"},
      {60'500, "01:00"},  // exact half to the even neighbour: 60
      {61'500, "01:02"},  // exact half to the even neighbour: 62
      {600'000, "10:00"},
      {1'500, "00:02"},
      {2'500, "00:02"},
      {2'501, "00:03"},
      {499, "00:00"},
      {6'000'000, "100:00"},
      {std::numeric_limits<int32_t>::max(), "35791:24"},  // 2147484 s
      // Below zero: minutes round down, seconds keep the sign of s, and each
      // part below 10 is "0" and its last character.
      {-1, "00:00"},
      {-500, "00:00"},
      {-1'500, "01:02"},                               // s = -2: m = -1, r = -2
      {-9'000, "01:09"},                               // s = -9: m = -1, r = -9
      {-60'000, "01:00"},                              // s = -60: m = -1, r = 0
      {-61'000, "02:01"},                              // s = -61: m = -2, r = -1
      {-719'000, "02:09"},                             // s = -719: m = -12, r = -59
      {std::numeric_limits<int32_t>::min(), "02:04"},  // s = -2147484: m = -35792, r = -24
  };
  for (const auto& each : cases) {
    EXPECT_EQ(FormatTrackTime(each.ms), QString::fromLatin1(each.text)) << each.ms << " ms";
  }
}
