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
  QStringList arguments;  // "@" stands for the output cue sheet
};

class MakeDiscImageRefuses : public testing::TestWithParam<BadCommandLine> {};

TEST_P(MakeDiscImageRefuses, WithAMessageAndNoImage) {
  QTemporaryDir dir;
  const QString cue = dir.filePath(QStringLiteral("disc.cue"));
  QStringList arguments = GetParam().arguments;
  arguments.replaceInStrings(QStringLiteral("@"), cue);

  const auto run = DiscImages::runGenerator(arguments);

  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.output.contains(QStringLiteral("make-disc-image:"))) << run.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(cue));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MakeDiscImageRefuses,
    testing::Values(
        BadCommandLine{"NoOutput", {"--track-frames", "10"}},
        BadCommandLine{"NoTracks", {"--out", "@"}},
        BadCommandLine{"NotACueSheet", {"--out", "@.wav", "--track-frames", "10"}},
        BadCommandLine{"ZeroFrames", {"--out", "@", "--track-frames", "0"}},
        BadCommandLine{"UnderOneFrame", {"--out", "@", "--track-ms", "6"}},
        BadCommandLine{"NotANumber", {"--out", "@", "--track-ms", "12x"}},
        BadCommandLine{"Negative", {"--out", "@", "--track-frames", "-3"}},
        BadCommandLine{"MissingValue", {"--out", "@", "--track-frames"}},
        BadCommandLine{"UnknownOption", {"--out", "@", "--track-frames", "1", "--loud", "1"}},
        BadCommandLine{"QuoteInTitle", {"--out", "@", "--track-frames", "1", "--title", "a\"b"}},
        BadCommandLine{"LongerThanADisc", {"--out", "@", "--track-ms", "6000000"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeDiscImage, RefusesAHundredTracks) {
  QTemporaryDir dir;
  QStringList arguments{QStringLiteral("--out"), dir.filePath(QStringLiteral("disc.cue"))};
  for (int track = 1; track <= 99; ++track) {
    arguments << QStringLiteral("--track-frames") << QStringLiteral("1");
  }
  arguments << QStringLiteral("--data-track-frames") << QStringLiteral("1");
  EXPECT_NE(DiscImages::runGenerator(arguments).exitCode, 0);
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
