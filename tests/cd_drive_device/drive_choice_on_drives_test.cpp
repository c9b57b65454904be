// SPDX-License-Identifier: GPL-3.0-or-later
// With no drive named, the device plays the drive that holds the audio disc,
// on a machine with two simulated drives.

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <string>
#include <vector>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/disc/drive_choice.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/named_case.h"
#include "support/simulated_drive_control.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;

// Where libcdio looks for drives first; neither exists on the test machines,
// so the simulator serves both.
constexpr char kFirstDrive[] = "/dev/cdrom";
constexpr char kSecondDrive[] = "/dev/dvd";

struct MachineCase {
  const char* name;
  bool discInFirst;
  bool discInSecond;
  const char* chosen;
};

class DriveChoiceOnDrivesTest : public testing::TestWithParam<MachineCase> {
 protected:
  void SetUp() override {
    for (const SimulatedDriveControl* drive : {&first_, &second_}) {
      if (!drive->problem().empty()) {
        GTEST_SKIP() << drive->problem();
      }
    }
    first_.serveThisProcess();
    second_.serveThisProcess();
    sheet_ = images_.make(QStringLiteral("disc"), {150, 150});
  }

  void insert(SimulatedDriveControl& drive, bool disc) {
    drive.set(disc ? std::vector<std::string>{"disc " + QFile::encodeName(sheet_).toStdString(),
                                              "strict on"}
                   : std::vector<std::string>{"strict on"});
  }

  DiscImages images_;
  SimulatedDriveControl first_{kFirstDrive};
  SimulatedDriveControl second_{kSecondDrive};
  QString sheet_;
};

}  // namespace

TEST_P(DriveChoiceOnDrivesTest, TheDriveWithTheAudioDiscElseTheFirst) {
  const MachineCase& row = GetParam();
  insert(first_, row.discInFirst);
  insert(second_, row.discInSecond);
  EXPECT_EQ(DriveChoice::fromSystem().toStdString(), row.chosen);
}

INSTANTIATE_TEST_SUITE_P(Machines, DriveChoiceOnDrivesTest,
                         testing::Values(MachineCase{"DiscInTheSecond", false, true, kSecondDrive},
                                         MachineCase{"DiscInTheFirst", true, false, kFirstDrive},
                                         MachineCase{"DiscInBoth", true, true, kFirstDrive},
                                         MachineCase{"NoDisc", false, false, kFirstDrive}),
                         named_case::RowName());

// A built-in drive without a disc and a USB drive with one: the disc plays.
TEST_F(DriveChoiceOnDrivesTest, TheAudioDiscInTheSecondDrivePlays) {
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
    GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests, which starts the "
                    "test sound server";
  }
  insert(first_, false);
  insert(second_, true);
  const std::vector<int16_t> image = tone_analysis::imageSamples(sheet_);

  DiscTransportCdAudioDevice device{QString()};
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  ASSERT_EQ(device.Tracks(), 2) << "no disc found";
  const MonitorRecording recording;
  device.setCommand(QStringLiteral("play"));
  // A stretch of track 1 half a second in, heard sample for sample.
  const auto stretch = std::span(image).subspan(MonitorRecording::kSampleRate / 2, 2205);
  EXPECT_TRUE(support::WaitUntil(
      [&] {
        const std::vector<int16_t> heard = recording.samples();
        return tone_analysis::find(heard, stretch).has_value();
      },
      std::chrono::milliseconds(10000)))
      << "the disc in the second drive was never heard";
  EXPECT_FALSE(second_.requestsWith("READ_CD").empty());
  EXPECT_TRUE(first_.requestsWith("READ_CD").empty());
  device.setCommand(QStringLiteral("close"));
}
