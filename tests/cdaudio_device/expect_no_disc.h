// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "cdaudio/device/cd_audio_device.h"

// What every device reads with no disc in it.
inline void ExpectNoDisc(CdAudioDevice& device) {
  EXPECT_EQ(device.Length(), 0);
  EXPECT_EQ(device.Tracks(), 0);
  EXPECT_EQ(device.Track(), 0);
  EXPECT_EQ(device.TrackLength(), 0);
  EXPECT_EQ(device.Position(), 0);
  EXPECT_EQ(device.Mode(), CdAudioDevice::kModeNotReady);
}
