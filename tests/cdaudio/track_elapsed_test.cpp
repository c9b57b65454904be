// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "cdaudio/device/device_error.h"
#include "cdaudio/navigation/track_navigation.h"
#include "fakes/fake_cd_audio_device.h"

namespace {

using fakes::DeviceRead;
using fakes::FakeCdAudioDevice;

// A disc of 100 tracks, track i lasting 1000 + i ms, with the table filled as
// the disc scan fills it.
class TrackElapsedTest : public ::testing::Test {
 protected:
  TrackElapsedTest() {
    std::vector<int32_t> disc;
    for (int i = 1; i <= 100; ++i) {
      disc.push_back(1000 + i);
      lengths.set(i, 1000 + i);
    }
    device.insertDisc(disc);
  }

  FakeCdAudioDevice device;
  TrackLengths lengths;
};

TEST_F(TrackElapsedTest, SubtractsTheLengthsOfTheTracksBeforeKFromOnePositionRead) {
  device.setPosition(device.trackStart(3) + 250);
  const int32_t position = device.position();
  const struct {
    int16_t k;
    int32_t elapsed;
  } cases[] = {
      {-7, position},
      {0, position},
      {1, position},
      {3, position - 1001 - 1002},
      {101, position - (100 * 1000 + 5050)},  // every entry from 1 to 100
  };
  for (const auto& each : cases) {
    device.clearLogs();
    EXPECT_EQ(TrackElapsed(device, lengths, each.k), each.elapsed) << "k = " << each.k;
    EXPECT_EQ(device.readCount(DeviceRead::Position), 1) << "k = " << each.k;
  }
}

TEST_F(TrackElapsedTest, PassesOnWhatItCannotAnswer) {
  EXPECT_THROW(TrackElapsed(device, lengths, 102), std::out_of_range);  // no entry 101
  EXPECT_THROW(TrackElapsed(device, lengths, std::numeric_limits<int16_t>::max()),
               std::out_of_range);

  device.failRead(DeviceRead::Position);
  EXPECT_THROW(TrackElapsed(device, lengths, 2), DeviceError);

  lengths.set(1, std::numeric_limits<int32_t>::max());
  lengths.set(2, std::numeric_limits<int32_t>::max());
  EXPECT_THROW(TrackElapsed(device, lengths, 3), std::overflow_error);
}

}  // namespace
