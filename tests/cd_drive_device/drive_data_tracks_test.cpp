// SPDX-License-Identifier: GPL-3.0-or-later
// A drive's data tracks are never played, as an image's are not: the device
// on the simulated drive passes a CD-Extra's data track to the disc's end and
// starts a disc whose first track is data at its audio track.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string>

#include "cdaudio/disc/libcdio_disc_source.h"
#include "cdaudio_device/manual_clock.h"
#include "cdaudio_device/silent_device.h"
#include "support/disc_images.h"
#include "support/named_case.h"
#include "support/simulated_drive_control.h"

namespace {

using named_case::PrintTo;
using std::chrono::milliseconds;

struct DriveMixedDisc {
  const char* name;
  bool dataFirst;
  int32_t audioTrack;    // the one audio track, 1 s long, beside 2 s of data
  int32_t audioStartMs;  // where the device stands once the disc is read
};

class DriveDataTracks : public testing::TestWithParam<DriveMixedDisc> {
 protected:
  void SetUp() override {
    if (!drive_.problem().empty()) {
      GTEST_SKIP() << drive_.problem();
    }
    drive_.serveThisProcess();
  }

  DiscImages images_;
  SimulatedDriveControl drive_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_P(DriveDataTracks, PlaysTheAudioTrackOnly) {
  const DriveMixedDisc& disc = GetParam();
  const QString sheet = images_.path(QStringLiteral("mixed.cue"));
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
  drive_.set({"disc " + QFile::encodeName(sheet).toStdString(), "strict on"});
  auto device = OpenSilentDevice(
      std::make_unique<LibcdioDiscSource>(QString::fromStdString(drive_.devicePath())), clock_);

  ASSERT_EQ(device->Tracks(), 2) << "the drive's disc was not read";
  EXPECT_EQ(device->Track(), disc.audioTrack);
  EXPECT_EQ(device->Position(), disc.audioStartMs);
  device->setCommand(QStringLiteral("play"));
  clock_->advance(milliseconds(999));
  EXPECT_EQ(device->Mode(), CdAudioDevice::kModePlaying);
  EXPECT_EQ(device->Track(), disc.audioTrack);
  clock_->advance(milliseconds(1));
  EXPECT_EQ(device->Mode(), CdAudioDevice::kModeStopped) << "the data track is played";
  EXPECT_EQ(device->Position(), device->Length());
}

INSTANTIATE_TEST_SUITE_P(Discs, DriveDataTracks,
                         testing::Values(DriveMixedDisc{"CdExtra", false, 1, 0},
                                         DriveMixedDisc{"DataFirst", true, 2, 2000}),
                         named_case::RowName());

}  // namespace
