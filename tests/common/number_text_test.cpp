// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(NumberTextTest, WritesTheSignPositionAsABlankForZeroAndAbove) {
  const struct {
    int64_t number;
    const char* text;
  } cases[] = {
      {0, " 0"},
      {7, " 7"},
      {12, " 12"},
      {-5, "-5"},
      {std::numeric_limits<int32_t>::max(), " 2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(NumberText(each.number), QString::fromLatin1(each.text)) << each.number;
  }
}
