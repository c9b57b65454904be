// SPDX-License-Identifier: GPL-3.0-or-later
// Pre-emphasised tracks of disc images played by the real device through the
// test sound server: flagged tones heard as far down as the de-emphasis curve
// puts them, unflagged tracks heard as the image holds them.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/named_case.h"
#include "support/pre_emphasised_disc.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;
namespace disc = pre_emphasised_disc;

struct ImageCase {
  const char* name;
  const char* extension;
  DeEmphasis deEmphasis;
};

class DeEmphasisPlaybackTest : public testing::TestWithParam<ImageCase> {};

}  // namespace

TEST_P(DeEmphasisPlaybackTest, FlaggedTracksFollowTheCurveAndTheOthersPlayAsTheyAre) {
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
    GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests, which starts the "
                    "test sound server";
  }
  const ImageCase& row = GetParam();
  DiscImages images;
  const QString sheet = images.path(QStringLiteral("disc.") + QLatin1String(row.extension));
  const DiscImages::Run made = DiscImages::runGenerator(disc::generatorArguments(sheet));
  ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
  const std::vector<int16_t> image = tone_analysis::imageSamples(sheet);

  DiscTransportCdAudioDevice device(sheet, row.deEmphasis);
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  const auto flagged = device.TableOfContents();
  ASSERT_TRUE(flagged.has_value());
  for (std::size_t k = 0; k < disc::kTracks.size(); ++k) {
    EXPECT_EQ(flagged->track(static_cast<int32_t>(k) + 1).preEmphasis, disc::kTracks[k].flagged)
        << "track " << k + 1;
  }

  const MonitorRecording recording;
  device.setCommand(QStringLiteral("play"));
  ASSERT_TRUE(support::WaitUntil([&] { return device.Mode() == CdAudioDevice::kModeStopped; },
                                 std::chrono::milliseconds(30000)))
      << "the disc never ended; Position " << device.Position();
  ASSERT_TRUE(support::WaitUntil([&] {
    return recording.covers(MonitorRecording::Clock::now() - std::chrono::milliseconds(200));
  })) << "the recording stalled";

  const std::vector<int16_t> heard = recording.samples();
  const auto start = disc::discStartIn(heard, image);
  ASSERT_TRUE(start.has_value())
      << "the unflagged tracks were never heard as the image holds them, or the recording "
         "missed the measured tracks";
  for (std::size_t k = disc::kFirstMeasured; k < disc::kEndMeasured; ++k) {
    const bool filtered = disc::kTracks[k].flagged && row.deEmphasis == DeEmphasis::kOn;
    const auto heardTrack = disc::track(heard, *start, k);
    const auto imageTrack = disc::track(image, 0, k);
    const bool asImaged = std::equal(heardTrack.begin(), heardTrack.end(), imageTrack.begin());
    EXPECT_EQ(asImaged, !filtered) << "track " << k + 1;
    if (disc::kTracks[k].flagged) {
      const double hz = disc::kTracks[k].toneHz;
      EXPECT_NEAR(disc::heardDropDb(heard, *start, k), filtered ? disc::curveDb(hz) : 0.0, 0.3)
          << "track " << k + 1 << ", " << hz << " Hz";
    }
  }
  if (row.deEmphasis == DeEmphasis::kOn) {
    EXPECT_NEAR(disc::heardDropDb(heard, *start, disc::kFirstMeasured + 2), -7.6, 0.3)
        << "the 10 kHz track";
  }
}

INSTANTIATE_TEST_SUITE_P(Images, DeEmphasisPlaybackTest,
                         testing::Values(ImageCase{"CueSheet", "cue", DeEmphasis::kOn},
                                         ImageCase{"TocSheet", "toc", DeEmphasis::kOn},
                                         ImageCase{"NeroImage", "nrg", DeEmphasis::kOn},
                                         ImageCase{"CueSheetWithDeEmphasisOff", "cue",
                                                   DeEmphasis::kOff}),
                         named_case::RowName());
