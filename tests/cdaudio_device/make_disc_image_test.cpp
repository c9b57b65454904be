#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/disc_images.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

struct BadCommandLine {
  const char* name;
  QStringList arguments;  // "@" stands for a path in an empty folder
};

class MakeDiscImageRefuses : public testing::TestWithParam<BadCommandLine> {};

TEST_P(MakeDiscImageRefuses, WithAMessageAndNoImage) {
  QTemporaryDir dir;
  QStringList arguments = GetParam().arguments;
  arguments.replaceInStrings(QStringLiteral("@"), dir.filePath(QStringLiteral("disc")));

  const auto run = DiscImages::runGenerator(arguments);

  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.output.contains(QStringLiteral("make-disc-image:"))) << run.output.toStdString();
  EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MakeDiscImageRefuses,
    testing::Values(
        BadCommandLine{"NoOutput", {"--track-frames", "10"}},
        BadCommandLine{"NoTracks", {"--out", "@.cue"}},
        BadCommandLine{"NotACueSheet", {"--out", "@.wav", "--track-frames", "10"}},
        BadCommandLine{"ZeroFrames", {"--out", "@.cue", "--track-frames", "0"}},
        BadCommandLine{"UnderOneFrame", {"--out", "@.cue", "--track-ms", "6"}},
        BadCommandLine{"NotANumber", {"--out", "@.cue", "--track-ms", "12x"}},
        BadCommandLine{"Negative", {"--out", "@.cue", "--track-frames", "-3"}},
        BadCommandLine{"MissingValue", {"--out", "@.cue", "--track-frames"}},
        BadCommandLine{"UnknownOption", {"--out", "@.cue", "--track-frames", "1", "--loud", "1"}},
        BadCommandLine{"QuoteInTitle",
                       {"--out", "@.cue", "--track-frames", "1", "--title", "a\"b"}},
        BadCommandLine{"LongerThanADisc", {"--out", "@.cue", "--track-ms", "6000000"}},
        BadCommandLine{"QuoteInTrackTitle",
                       {"--out", "@.toc", "--track-frames", "1", "--track-title", "a\"b"}},
        BadCommandLine{"TrackTitleBeforeItsTrack",
                       {"--out", "@.cue", "--track-title", "t", "--track-frames", "1"}},
        BadCommandLine{"TrackTitleInANeroImage",
                       {"--out", "@.nrg", "--track-frames", "1", "--track-title", "t"}},
        BadCommandLine{"PerformerInANeroImage",
                       {"--out", "@.nrg", "--track-frames", "1", "--performer", "p"}},
        BadCommandLine{"DataTrackInANeroImage",
                       {"--out", "@.nrg", "--track-frames", "1", "--data-track-frames", "1"}}),
    named_case::RowName());

TEST(MakeDiscImage, RefusesAHundredTracks) {
  QTemporaryDir dir;
  QStringList arguments{QStringLiteral("--out"), dir.filePath(QStringLiteral("disc.cue"))};
  for (int track = 1; track <= 99; ++track) {
    arguments << QStringLiteral("--track-frames") << QStringLiteral("1");
  }
  arguments << QStringLiteral("--data-track-frames") << QStringLiteral("1");
  EXPECT_NE(DiscImages::runGenerator(arguments).exitCode, 0);
}

// libcdio reads at most 4096 bytes of a Nero image's chunks, 98 + 58 a track.
TEST(MakeDiscImage, WritesANeroImageOfNoMoreTracksThanLibcdioReads) {
  for (const int tracks : {68, 69}) {
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("--out"), dir.filePath(QStringLiteral("disc.nrg"))};
    for (int track = 1; track <= tracks; ++track) {
      arguments << QStringLiteral("--track-frames") << QStringLiteral("1");
    }
    const auto run = DiscImages::runGenerator(arguments);
    EXPECT_EQ(run.exitCode == 0, tracks == 68) << tracks << " tracks: " << run.output.toStdString();
    EXPECT_EQ(QDir(dir.path()).isEmpty(), tracks == 69) << tracks << " tracks";
  }
}

TEST(MakeDiscImage, WritesRawSectorsAndOneDistinctToneAListPerAudioTrack) {
  DiscImages images;
  const std::vector<int32_t> frames{1, 74, 76};
  const QString cue = images.make(QStringLiteral("disc"), frames, 5);

  const QFileInfo bin(images.path(QStringLiteral("disc.bin")));
  ASSERT_TRUE(bin.exists());
  EXPECT_EQ(bin.size(), (1 + 74 + 76 + 5) * 2352);

  const auto tones = readTones(cue);
  ASSERT_EQ(tones.size(), frames.size());
  for (std::size_t i = 1; i < tones.size(); ++i) {
    EXPECT_GE(tones[i] - tones[i - 1], 40.0) << "tones of tracks " << i << " and " << i + 1;
  }
}

TEST(MakeDiscImage, HelpIsNoError) {
  const auto run = DiscImages::runGenerator({QStringLiteral("--help")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.output.startsWith(QStringLiteral("usage:")));
}

}  // namespace
