// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <set>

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
        BadCommandLine{"NoiseSeedNotANumber",
                       {"--out", "@.cue", "--track-frames", "1", "--noise", "x"}},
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

// The raw sectors of a disc the generator writes with these extra arguments.
std::vector<QByteArray> sectorsOf(DiscImages& images, const QString& name,
                                  const QStringList& extra) {
  const QString cue = images.path(name + QStringLiteral(".cue"));
  const auto run = DiscImages::runGenerator(
      QStringList{QStringLiteral("--out"), cue, QStringLiteral("--track-frames"),
                  QStringLiteral("40"), QStringLiteral("--track-frames"), QStringLiteral("35")} +
      extra);
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  QFile bin(images.path(name + QStringLiteral(".bin")));
  EXPECT_TRUE(bin.open(QIODevice::ReadOnly));
  const QByteArray bytes = bin.readAll();
  std::vector<QByteArray> sectors;
  for (qsizetype at = 0; at + 2352 <= bytes.size(); at += 2352) {
    sectors.push_back(bytes.mid(at, 2352));
  }
  EXPECT_EQ(sectors.size(), 75U);
  return sectors;
}

bool channelsAlike(const std::vector<QByteArray>& sectors) {
  return std::all_of(sectors.begin(), sectors.end(), [](const QByteArray& sector) {
    for (qsizetype at = 0; at < sector.size(); at += 4) {
      if (sector.mid(at, 2) != sector.mid(at + 2, 2)) {
        return false;
      }
    }
    return true;
  });
}

std::size_t distinct(const std::vector<QByteArray>& sectors) {
  return std::set<QByteArray>(sectors.begin(), sectors.end()).size();
}

// A pure tone repeats within a few sectors, so a test that reads a wrong or a
// repeated sector can still pass on it; with noise, no sector is like another.
TEST(MakeDiscImage, NoiseMakesEverySectorAndChannelItsOwn) {
  DiscImages images;
  const auto tone = sectorsOf(images, QStringLiteral("tone"), {});
  const auto noisy =
      sectorsOf(images, QStringLiteral("noisy"), {QStringLiteral("--noise"), QStringLiteral("5")});
  const auto again =
      sectorsOf(images, QStringLiteral("again"), {QStringLiteral("--noise"), QStringLiteral("5")});
  const auto otherSeed =
      sectorsOf(images, QStringLiteral("other"), {QStringLiteral("--noise"), QStringLiteral("6")});

  EXPECT_TRUE(channelsAlike(tone));
  EXPECT_LT(distinct(tone), tone.size());
  EXPECT_FALSE(channelsAlike(noisy));
  EXPECT_EQ(distinct(noisy), noisy.size());
  EXPECT_TRUE(noisy == again);
  for (std::size_t i = 0; i < noisy.size(); ++i) {
    EXPECT_NE(noisy[i], otherSeed[i]) << "sector " << i;
  }
}

TEST(MakeDiscImage, HelpIsNoError) {
  const auto run = DiscImages::runGenerator({QStringLiteral("--help")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.output.startsWith(QStringLiteral("usage:")));
}

}  // namespace
