// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/device/silent_transport.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "cdaudio/navigation/track_navigation.h"
#include "manual_clock.h"
#include "support/disc_images.h"

namespace {

using std::chrono::milliseconds;

// PlayTrack on the real device, playing silently by the test's clock: the
// track the device stands on starts again from its start, also at the disc's
// end, where a one-track disc stops.
TEST(PlayTrackOnDeviceTest, StartsTheTrackItStandsOnFromItsStart) {
  const struct {
    const char* what;
    std::vector<int32_t> frames;  // 75 a second
    int32_t playFor;
    int16_t target;
    int32_t startMs;
  } cases[] = {
      {"one-track disc at its end", {150}, 2500, 1, 0},
      {"last track at the disc's end", {75, 150}, 3500, 2, 1000},
      {"middle of track 2 of 3", {75, 150, 75}, 1500, 2, 1000},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    DiscImages images;
    auto clock = std::make_shared<ManualClock>();
    DiscTransportCdAudioDevice device(
        std::make_unique<LibcdioDiscSource>(images.make(QStringLiteral("disc"), each.frames)),
        std::make_unique<SilentTransport>(clock), clock);
    device.setCommand(QStringLiteral("open"));
    device.setTimeFormat(0);
    device.setCommand(QStringLiteral("play"));
    clock->advance(milliseconds(each.playFor));
    ASSERT_EQ(device.Track(), each.target);

    WalkFailureReport walkFailures;
    PlayTrack(device, each.target, walkFailures);

    EXPECT_EQ(device.Track(), each.target);
    EXPECT_EQ(device.Position(), each.startMs);
    EXPECT_EQ(device.Mode(), CdAudioDevice::kModePlaying);
    clock->advance(milliseconds(100));
    EXPECT_EQ(device.Position(), each.startMs + 100);
  }
}

}  // namespace
