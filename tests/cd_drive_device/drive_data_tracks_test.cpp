// SPDX-License-Identifier: GPL-3.0-or-later
// A drive's data tracks are never played, as an image's are not: the device
// on the simulated drive passes a CD-Extra's data track to the disc's end,
// starts a disc whose first track is data at its audio track, and goes from
// the audio before a data track to the audio after it.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "cdaudio_device/manual_clock.h"
#include "cdaudio_device/silent_device.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/named_case.h"
#include "support/simulated_drive_control.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;
using std::chrono::milliseconds;

// One row of the test: the layout of the generated disc and what the device must report for it.
// The expected track and start follow from dataFirst, so change them together.
struct DriveMixedDisc {
  const char* name;
  bool dataFirst;
  int32_t audioTrack;    // the one audio track, 1 s long, beside 2 s of data
  int32_t audioStartMs;  // where the device stands once the disc is read
};

class DriveDataTracks : public testing::TestWithParam<DriveMixedDisc> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the body can take a working drive
    // for granted.
    if (!drive_.problem().empty()) {
      GTEST_SKIP() << drive_.problem();
    }
    drive_.serveThisProcess();
  }

  DiscImages images_;
  SimulatedDriveControl drive_;
  // Shared with the device, whose time moves only when the test advances this clock; the test can
  // therefore stop one millisecond short of the track's end.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_P(DriveDataTracks, PlaysTheAudioTrackOnly) {
  const DriveMixedDisc& disc = GetParam();
  const QString sheet = images_.path(QStringLiteral("mixed.cue"));
  // At 75 frames a second, 75 audio frames last 1 s and 150 data frames 2 s.
  QStringList arguments{QStringLiteral("--out"),
                        sheet,
                        QStringLiteral("--track-frames"),
                        QStringLiteral("75"),
                        QStringLiteral("--data-track-frames"),
                        QStringLiteral("150")};
  if (disc.dataFirst) {
    arguments << QStringLiteral("--data-first");
  }
  ASSERT_EQ(DiscImages::runGenerator(arguments).exitCode, 0);
  // The image has to be generated first, and the disc set before the device opens the drive and
  // reads it.
  drive_.set({"disc " + QFile::encodeName(sheet).toStdString(), "strict on"});
  auto device = OpenSilentDevice(
      std::make_unique<LibcdioDiscSource>(QString::fromStdString(drive_.devicePath())), clock_);

  // The data track counts as a track although it is never played.
  ASSERT_EQ(device->Tracks(), 2) << "the drive's disc was not read";
  EXPECT_EQ(device->Track(), disc.audioTrack);
  EXPECT_EQ(device->Position(), disc.audioStartMs);
  device->setCommand(QStringLiteral("play"));
  // 999 of the audio track's 1000 ms: the device must still be playing, and on that track.
  clock_->advance(milliseconds(999));
  EXPECT_EQ(device->Mode(), CdAudioDevice::kModePlaying);
  EXPECT_EQ(device->Track(), disc.audioTrack);
  clock_->advance(milliseconds(1));
  EXPECT_EQ(device->Mode(), CdAudioDevice::kModeStopped) << "the data track is played";
  // With the data first, the audio ends the disc at 2000 + 1000 ms; with the data last, the
  // position has to pass the data track to get here.
  EXPECT_EQ(device->Position(), device->Length());
}

// DataFirst starts at 2000 ms because its audio follows 150 data frames, 150 / 75 = 2 s.
INSTANTIATE_TEST_SUITE_P(Discs, DriveDataTracks,
                         testing::Values(DriveMixedDisc{"CdExtra", false, 1, 0},
                                         DriveMixedDisc{"DataFirst", true, 2, 2000}),
                         named_case::RowName());

// Audio, data and audio again, 1 s each, played by the real device through the
// test sound server: track 3's first sample follows track 1's last, and the
// position goes from the one to the other.
TEST(DriveDataTrackBetween, IsPassedOverWithoutASilence) {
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
  const QString sheet = images.path(QStringLiteral("between.cue"));
  // The noise makes each stretch of sound distinct, so a match in the recording can only be the
  // right place on the disc.
  ASSERT_EQ(DiscImages::runGenerator({QStringLiteral("--out"), sheet, QStringLiteral("--noise"),
                                      QStringLiteral("4"), QStringLiteral("--track-frames"),
                                      QStringLiteral("75"), QStringLiteral("--data-track-frames"),
                                      QStringLiteral("75"), QStringLiteral("--data-after"),
                                      QStringLiteral("1"), QStringLiteral("--track-frames"),
                                      QStringLiteral("75")})
                .exitCode,
            0);
  drive.set({"disc " + QFile::encodeName(sheet).toStdString(), "strict on"});
  const std::vector<int16_t> disc = tone_analysis::imageSamples(sheet);
  // One second in samples of one channel: 75 sectors of 588 make 44100.
  constexpr std::ptrdiff_t kTrack = 75 * 588;
  std::vector<int16_t> expected(disc.begin(), disc.begin() + kTrack);
  // The image's samples include the data track's second, 44100 to 88199, which is left out here;
  // 88200 samples are expected in all.
  expected.insert(expected.end(), disc.begin() + 2 * kTrack, disc.begin() + 3 * kTrack);

  DiscTransportCdAudioDevice device(QString::fromStdString(drive.devicePath()));
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  ASSERT_EQ(device.Tracks(), 3) << "the drive's disc was not read";
  // Recording starts before play, or the first samples of track 1 could be missed.
  const MonitorRecording recording;
  device.setCommand(QStringLiteral("play"));
  bool inTheDataTrack = false;
  ASSERT_TRUE(support::WaitUntil(
      [&] {
        // Latched, so that a single sighting of track 2 in any poll fails the test, even if the
        // position has moved on by the end.
        inTheDataTrack = inTheDataTrack || device.Track() == 2;
        return device.Mode() == CdAudioDevice::kModeStopped;
      },
      milliseconds(30000)))
      << "the disc never ended; Position " << device.Position();
  EXPECT_FALSE(inTheDataTrack) << "Position went through the data track";
  // The present time is taken anew at each check, so this waits for a recording at most 100 ms
  // behind, not for a fixed moment.
  ASSERT_TRUE(support::WaitUntil([&] {
    return recording.covers(MonitorRecording::Clock::now() - milliseconds(100));
  })) << "the recording stalled";

  const std::vector<int16_t> heard = recording.samples();
  // The first 4410 samples, 100 ms of track 1, locate the start of the disc in the recording.
  const auto start = tone_analysis::find(heard, std::span(expected).first(4410));
  ASSERT_TRUE(start) << "the start of track 1 was never heard";
  // The comparison below reads as many samples from the recording as are expected, so it must not
  // start without them.
  ASSERT_GE(heard.size(), *start + expected.size()) << "the recording ends before the disc";
  const auto [played, wanted] = std::mismatch(expected.begin(), expected.end(),
                                              heard.begin() + static_cast<std::ptrdiff_t>(*start));
  // The offset of the first difference is turned into time: sample 44100 gives 1000 ms, the join
  // of the two tracks, where an inserted silence would show.
  EXPECT_EQ(played, expected.end()) << "the sound differs from track 1 then track 3 from "
                                    << (played - expected.begin()) * 1000 / 44100 << " ms on";
  device.setCommand(QStringLiteral("close"));
}

}  // namespace
