// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/drive_choice.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <set>
#include <vector>

#include "support/named_case.h"

namespace {

struct ChoiceCase {
  const char* name;
  std::vector<QByteArray> drives;  // in libcdio's order
  std::set<QByteArray> withAudioDisc;
  QByteArray chosen;
};

using named_case::PrintTo;

class DriveChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

}  // namespace

TEST_P(DriveChoiceTest, TheFirstDriveWithAnAudioDiscElseTheFirstDrive) {
  const ChoiceCase& row = GetParam();
  std::vector<QByteArray> asked;
  // The probe notes each drive it is asked about, in order, so the test can check where the search
  // stopped as well as what it chose.
  const QByteArray chosen = DriveChoice::among(row.drives, [&](const QByteArray& drive) {
    asked.push_back(drive);
    return row.withAudioDisc.contains(drive);
  });
  EXPECT_EQ(chosen, row.chosen);
  // Drives after the one chosen are not asked about.
  if (!row.chosen.isEmpty() && row.withAudioDisc.contains(row.chosen)) {
    // Had the search gone on past the chosen drive, a later one would be last. This holds only
    // when a disc was found: with none, the first drive is chosen after the others have been asked
    // about too.
    EXPECT_EQ(asked.back(), row.chosen);
  }
}

// DiscsInBothTakesTheFirst is the row that shows an early stop, since a second drive with a disc
// follows the chosen one. With no drives at all the choice is an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveChoiceTest,
    ::testing::Values(
        ChoiceCase{"NoDrive", {}, {}, {}},
        ChoiceCase{"OneDriveWithoutADisc", {"/dev/sr0"}, {}, "/dev/sr0"},
        ChoiceCase{"DiscInTheSecond", {"/dev/sr0", "/dev/sr1"}, {"/dev/sr1"}, "/dev/sr1"},
        ChoiceCase{"DiscsInBothTakesTheFirst",
                   {"/dev/sr0", "/dev/sr1"},
                   {"/dev/sr0", "/dev/sr1"},
                   "/dev/sr0"},
        ChoiceCase{
            "DiscInTheThird", {"/dev/cdrom", "/dev/sr0", "/dev/sr1"}, {"/dev/sr1"}, "/dev/sr1"},
        ChoiceCase{"NoDiscAnywhereTakesTheFirst", {"/dev/cdrom", "/dev/sr1"}, {}, "/dev/cdrom"}),
    named_case::RowName());
