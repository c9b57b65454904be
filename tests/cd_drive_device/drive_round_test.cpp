// SPDX-License-Identifier: GPL-3.0-or-later
// A disc in the simulated drive played to its end by the real device through
// the test sound server: the reader has gone on round the disc into a full
// ring, and a tray opened then is still found.

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <string>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/sound/heard_position.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/simulated_drive_control.h"
#include "support/wait_until.h"

namespace {

using std::chrono::milliseconds;

TEST(DriveRound, ATrayOpenedWhileStoppedAtTheDiscsEndIsFound) {
  SimulatedDriveControl drive;
  if (!drive.problem().empty()) {
    GTEST_SKIP() << drive.problem();
  }
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
    GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests, which starts the "
                    "test sound server";
  }
  drive.serveThisProcess();
  DiscImages images;
  const std::string disc =
      QFile::encodeName(images.make(QStringLiteral("short"), {40, 40})).toStdString();
  drive.set({"disc " + disc, "strict on"});
  DiscTransportCdAudioDevice device(QString::fromStdString(drive.devicePath()));
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  ASSERT_EQ(device.Tracks(), 2) << "the drive's disc was not read";

  const MonitorRecording recording;
  device.setCommand(QStringLiteral("play"));
  ASSERT_TRUE(support::WaitUntil([&] { return device.Mode() == CdAudioDevice::kModeStopped; },
                                 milliseconds(15000)))
      << "the disc never ended";
  // The sound past the end is over by then, and the ring long full.
  const auto over =
      MonitorRecording::Clock::now() + milliseconds(HeardPosition::kRoundGraceMs + 500);
  ASSERT_TRUE(support::WaitUntil([&] { return recording.covers(over); }))
      << "the recording stalled";
  drive.set({"disc " + disc, "strict on", "tray open"});
  EXPECT_TRUE(support::WaitUntil([&] { return device.Mode() == CdAudioDevice::kModeNotReady; }))
      << "the disc is still there, by Mode " << device.Mode();
}

}  // namespace
