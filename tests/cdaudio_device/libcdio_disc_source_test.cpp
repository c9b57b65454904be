#include "cdaudio/libcdio_disc_source.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <array>
#include <cmath>
#include <numbers>

#include "disc_images.h"
#include "named_case.h"

namespace {

using named_case::PrintTo;

// The left channel of one raw sector as signed samples.
std::array<int16_t, 588> leftChannel(
    const std::array<std::byte, DiscSource::kSectorBytes>& sector) {
  std::array<int16_t, 588> samples{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = std::to_integer<uint16_t>(sector[i * 4]);
    const auto high = std::to_integer<uint16_t>(sector[i * 4 + 1]);
    samples[i] = static_cast<int16_t>(low | (high << 8));
  }
  return samples;
}

class LibcdioDiscSourceTest : public testing::Test {
 protected:
  DiscImages images_;
};

TEST_F(LibcdioDiscSourceTest, ReadsTheTableOfContentsOfAnImage) {
  const std::vector<int32_t> frames{1, 74, 76, 224};
  LibcdioDiscSource source(images_.make(QStringLiteral("disc"), frames, 300));

  const auto toc = source.open();

  ASSERT_TRUE(toc.has_value());
  ASSERT_EQ(toc->trackCount(), 5);
  int32_t start = 0;
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(toc->track(k).startLsn, start) << "track " << k;
    EXPECT_TRUE(toc->track(k).audio) << "track " << k;
    start += frames[k - 1];
  }
  EXPECT_EQ(toc->track(5).startLsn, start);
  EXPECT_FALSE(toc->track(5).audio);
  EXPECT_EQ(toc->leadOutLsn(), start + 300);
}

TEST_F(LibcdioDiscSourceTest, ReadsEachTrackWithItsOwnTone) {
  const std::vector<int32_t> frames{3, 2, 4};
  const QString cue = images_.make(QStringLiteral("disc"), frames);
  const auto tones = readTones(cue);
  LibcdioDiscSource source(cue);
  const auto toc = source.open();
  ASSERT_TRUE(toc.has_value());

  for (int32_t k = 1; k <= toc->trackCount(); ++k) {
    std::array<std::byte, DiscSource::kSectorBytes> sector{};
    ASSERT_TRUE(source.readAudioSectors(toc->track(k).startLsn, sector));
    const auto samples = leftChannel(sector);
    for (std::size_t n = 0; n < samples.size(); ++n) {
      const double expected =
          0.3 * 32767 * std::sin(2 * std::numbers::pi * tones[k - 1] * n / 44100);
      ASSERT_NEAR(samples[n], expected, 1.0) << "track " << k << " sample " << n;
    }
  }
}

TEST_F(LibcdioDiscSourceTest, RefusesReadsOutsideTheImageOrOfPartSectors) {
  LibcdioDiscSource source(images_.make(QStringLiteral("disc"), {10}));
  ASSERT_TRUE(source.open().has_value());
  std::array<std::byte, DiscSource::kSectorBytes> sector{};
  EXPECT_FALSE(source.readAudioSectors(100000, sector));
  EXPECT_FALSE(source.readAudioSectors(0, std::span(sector).first(100)));
  source.close();
  EXPECT_FALSE(source.readAudioSectors(0, sector));
}

// How a source without a readable disc is made, in a folder of images.
struct NoDiscCase {
  const char* name;
  QString (*make)(DiscImages&);
};

class LibcdioDiscSourceNoDisc : public testing::TestWithParam<NoDiscCase> {};

TEST_P(LibcdioDiscSourceNoDisc, OpensToNothing) {
  DiscImages images;
  LibcdioDiscSource source(GetParam().make(images));
  EXPECT_FALSE(source.open().has_value());
  EXPECT_FALSE(source.present());
}

const NoDiscCase kNoDiscCases[] = {
    {"MissingImage", [](DiscImages& images) { return images.path(QStringLiteral("none.cue")); }},
    {"NoSuchDrive", [](DiscImages&) { return QStringLiteral("/dev/sonavel-no-such-drive"); }},
    {"NotADrive", [](DiscImages&) { return QStringLiteral("/dev/null"); }},
    {"Folder", [](DiscImages& images) { return images.path(QString()); }},
    {"CorruptCueSheet",
     [](DiscImages& images) {
       return images.write(QStringLiteral("bad.cue"),
                           "FILE \"bad.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 xx:yy\n");
     }},
    {"BinaryCueSheet",
     [](DiscImages& images) {
       return images.write(QStringLiteral("noise.cue"), QByteArray(300, '\xA7'));
     }},
    {"CueSheetWithoutItsBin",
     [](DiscImages& images) {
       const QString cue = images.make(QStringLiteral("disc"), {10});
       QFile::remove(images.path(QStringLiteral("disc.bin")));
       return cue;
     }},
    {"BinShorterThanItsTracks",
     [](DiscImages& images) {
       const QString cue = images.make(QStringLiteral("disc"), {100, 100});
       QFile::resize(images.path(QStringLiteral("disc.bin")), 1000);
       return cue;
     }},
};

INSTANTIATE_TEST_SUITE_P(Sources, LibcdioDiscSourceNoDisc, testing::ValuesIn(kNoDiscCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibcdioDiscSourceTest, AnImageIsPresentUntilItsFileGoes) {
  const QString cue = images_.make(QStringLiteral("disc"), {10});
  LibcdioDiscSource source(cue);
  EXPECT_FALSE(source.present());
  ASSERT_TRUE(source.open().has_value());
  EXPECT_TRUE(source.present());

  ASSERT_TRUE(QFile::rename(cue, images_.path(QStringLiteral("renamed.cue"))));
  EXPECT_FALSE(source.present());

  ASSERT_TRUE(QFile::rename(images_.path(QStringLiteral("renamed.cue")), cue));
  source.close();
  EXPECT_FALSE(source.present());
}

}  // namespace
