// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/navigation/track_lengths.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(TrackLengthsTest, KeepsEntriesZeroToHundredAndRefusesAnyOtherIndex) {
  TrackLengths lengths;
  EXPECT_EQ(lengths.at(0), 0);
  EXPECT_EQ(lengths.at(100), 0);

  lengths.set(0, 11);
  lengths.set(100, 22);
  EXPECT_EQ(lengths.at(0), 11);
  EXPECT_EQ(lengths.at(100), 22);

  for (const int outside : {-1, 101, 32767}) {
    EXPECT_THROW(lengths.at(outside), std::out_of_range) << outside;
    EXPECT_THROW(lengths.set(outside, 5), std::out_of_range) << outside;
  }
  EXPECT_EQ(lengths.at(100), 22);
}
