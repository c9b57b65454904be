// SPDX-License-Identifier: GPL-3.0-or-later
// Pre-emphasised tracks of a disc in the simulated drive, played by the real
// device through the test sound server: flagged tones heard as far down as the
// de-emphasis curve puts them, unflagged tracks heard as the disc holds them.

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <string>
#include <vector>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/named_case.h"
#include "support/pre_emphasised_disc.h"
#include "support/simulated_drive_control.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;
namespace disc = pre_emphasised_disc;

// One drive setup and what to expect of it. The settings are added after the disc and strict mode;
// flagsSeen decides whether flagged tracks should be heard through the curve or unchanged.
struct DriveCase {
  const char* name;
  std::vector<std::string> settings;  // besides the disc
  bool flagsSeen;                     // whether the device can tell the flagged tracks
};

class DeEmphasisOnDriveTest : public testing::TestWithParam<DriveCase> {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the body can rely on a
  // served drive, a sound server and a generated sheet.
  void SetUp() override {
    if (!drive_.problem().empty()) {
      GTEST_SKIP() << drive_.problem();
    }
    if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
      GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests, which starts the "
                      "test sound server";
    }
    drive_.serveThisProcess();
    sheet_ = images_.path(QStringLiteral("disc.cue"));
    const DiscImages::Run made = DiscImages::runGenerator(disc::generatorArguments(sheet_));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
  }

  DiscImages images_;
  SimulatedDriveControl drive_;
  QString sheet_;
};

}  // namespace

TEST_P(DeEmphasisOnDriveTest, FlaggedTracksFollowTheCurveAndTheOthersPlayAsTheyAre) {
  const DriveCase& row = GetParam();
  std::vector<std::string> settings{"disc " + QFile::encodeName(sheet_).toStdString(), "strict on"};
  settings.insert(settings.end(), row.settings.begin(), row.settings.end());
  drive_.set(settings);
  const std::vector<int16_t> image = tone_analysis::imageSamples(sheet_);

  DiscTransportCdAudioDevice device(QString::fromStdString(drive_.devicePath()));
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  ASSERT_EQ(device.Tracks(), static_cast<int32_t>(disc::kTracks.size()));

  // Started before play, so that the beginning of the disc is not missed.
  const MonitorRecording recording;
  device.setCommand(QStringLiteral("play"));
  ASSERT_TRUE(support::WaitUntil([&] { return device.Mode() == CdAudioDevice::kModeStopped; },
                                 std::chrono::milliseconds(30000)))
      << "the disc never ended; Position " << device.Position();
  // The time is taken anew at each poll, so the recording has to keep pace with the clock, at most
  // 200 ms behind, and not merely reach one fixed moment.
  ASSERT_TRUE(support::WaitUntil([&] {
    return recording.covers(MonitorRecording::Clock::now() - std::chrono::milliseconds(200));
  })) << "the recording stalled";

  const std::vector<int16_t> heard = recording.samples();
  // Playback begins at an unknown place in the recording. The unflagged tracks, which should be
  // heard unchanged, serve to find the disc's start, and the tracks are then cut out relative to
  // it.
  const auto start = disc::discStartIn(heard, image);
  ASSERT_TRUE(start.has_value())
      << "the unflagged tracks were never heard as the disc holds them, or the recording "
         "missed the measured tracks";
  for (std::size_t k = disc::kFirstMeasured; k < disc::kEndMeasured; ++k) {
    // The curve is expected only when the track is flagged and this drive lets the device learn of
    // it.
    const bool filtered = disc::kTracks[k].flagged && row.flagsSeen;
    const auto heardTrack = disc::track(heard, *start, k);
    const auto discTrack = disc::track(image, 0, k);
    // Works both ways: an unfiltered track must match the disc sample for sample, so even a small
    // change of level fails, while a filtered one must differ somewhere.
    EXPECT_EQ(std::equal(heardTrack.begin(), heardTrack.end(), discTrack.begin()), !filtered)
        << "track " << k + 1;
    if (disc::kTracks[k].flagged) {
      const double hz = disc::kTracks[k].toneHz;
      // A flagged track whose flag the drive hides is expected at 0.0 dB, its level on the disc.
      EXPECT_NEAR(disc::heardDropDb(heard, *start, k), filtered ? disc::curveDb(hz) : 0.0, 0.3)
          << "track " << k + 1 << ", " << hz << " Hz";
    }
  }
  if (row.flagsSeen) {
    // A fixed figure beside curveDb, so that an error in that helper cannot pass unnoticed. Drops
    // from -7.9 to -7.3 dB are accepted.
    EXPECT_NEAR(disc::heardDropDb(heard, *start, disc::kFirstMeasured + 2), -7.6, 0.3)
        << "the 10 kHz track";
  }
  device.setCommand(QStringLiteral("close"));
}

// Nothing of the sub-channel is asked while the disc opens: on a real drive
// that is a seek a track before the first sound. The flags in Q are asked
// when the reading reaches each track, once a track.
TEST(DeEmphasisFlagsInQ, AreAskedWhenTheReadingReachesATrackNotWhenTheDiscOpens) {
  SimulatedDriveControl drive;
  if (!drive.problem().empty()) {
    GTEST_SKIP() << drive.problem();
  }
  drive.serveThisProcess();
  DiscImages images;
  const QString sheet = images.path(QStringLiteral("disc.cue"));
  const DiscImages::Run made = DiscImages::runGenerator(disc::generatorArguments(sheet));
  ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
  // Keeps the flags out of the table of contents, which leaves Q as the only place to learn them.
  drive.set(
      {"disc " + QFile::encodeName(sheet).toStdString(), "strict on", "toc-pre-emphasis off"});

  LibcdioDiscSource source(QString::fromStdString(drive.devicePath()));
  const auto toc = source.open();
  ASSERT_TRUE(toc.has_value());
  // Has to come before the first preEmphasisInQ call, which does ask the drive.
  EXPECT_EQ(drive.requestsWith("sub-channel"), std::vector<std::string>{});
  ASSERT_EQ(toc->trackCount(), static_cast<int32_t>(disc::kTracks.size()));
  // The second pass asks about the same tracks again and must get the same answers without new
  // requests.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < disc::kTracks.size(); ++k) {
      // Tracks are numbered from 1, while kTracks is indexed from 0.
      const DiscToc::Track& track = toc->track(static_cast<int32_t>(k + 1));
      EXPECT_FALSE(track.preEmphasis) << "track " << k + 1;
      ASSERT_TRUE(track.preEmphasisMayBeInQ) << "track " << k + 1;
      EXPECT_EQ(source.preEmphasisInQ(track.startLsn), disc::kTracks[k].flagged)
          << "track " << k + 1;
    }
    // Checked after each pass: the total equals the number of tracks both times, so repeated
    // questions are answered from what was already learnt.
    EXPECT_EQ(drive.requestsWith("sub-channel").size(), disc::kTracks.size());
  }
  source.close();
}

// Flags in the table of contents suffice even without a sub-channel. Only the last row, with both
// sources off, expects flagged tracks to play unchanged.
INSTANTIATE_TEST_SUITE_P(
    Drives, DeEmphasisOnDriveTest,
    testing::Values(DriveCase{"FlaggedInTheToc", {}, true},
                    DriveCase{
                        "FlaggedInTheTocOnADriveWithoutSubchannel", {"q-subchannel off"}, true},
                    DriveCase{"FlaggedOnlyInQ", {"toc-pre-emphasis off"}, true},
                    // A drive that gives no sub-channel cannot tell such a disc's flags.
                    DriveCase{"FlaggedOnlyInQOnADriveWithoutSubchannel",
                              {"toc-pre-emphasis off", "q-subchannel off"},
                              false}),
    named_case::RowName());
