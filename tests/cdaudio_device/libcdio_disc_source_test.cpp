// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/libcdio_disc_source.h"

#include <cdio/cdio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <numbers>

#include "platform/process/program_log.h"
#include "support/disc_images.h"
#include "support/named_case.h"
#include "support/stderr_capture.h"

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

// An image format the generator writes.
struct ImageFormat {
  const char* name;  // its extension
  bool holdsADataTrack;
};

// The same disc as a cue sheet, as a cdrdao sheet and as a Nero image, opened
// from another working directory than the image's.
class LibcdioDiscSourceSheets : public testing::TestWithParam<ImageFormat> {
 protected:
  QString make(const std::vector<int32_t>& frames, int32_t dataFrames = 0) {
    return images_.make(QStringLiteral("disc"), frames, dataFrames,
                        QString::fromLatin1(GetParam().name));
  }

  DiscImages images_;
  QTemporaryDir elsewhere_;
  const QString savedWorkingDirectory_ = QDir::currentPath();

  void SetUp() override { ASSERT_TRUE(QDir::setCurrent(elsewhere_.path())); }
  void TearDown() override { QDir::setCurrent(savedWorkingDirectory_); }
};

TEST_P(LibcdioDiscSourceSheets, ReadTheTableOfContents) {
  const std::vector<int32_t> frames{1, 74, 76, 224};
  const int32_t dataFrames = GetParam().holdsADataTrack ? 300 : 0;
  LibcdioDiscSource source(make(frames, dataFrames));

  const auto toc = source.open();

  ASSERT_TRUE(toc.has_value());
  ASSERT_EQ(toc->trackCount(), dataFrames > 0 ? 5 : 4);
  int32_t start = 0;
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(toc->track(k).startLsn, start) << "track " << k;
    EXPECT_TRUE(toc->track(k).audio) << "track " << k;
    start += frames[static_cast<std::size_t>(k - 1)];
  }
  if (dataFrames > 0) {
    EXPECT_EQ(toc->track(5).startLsn, start);
    EXPECT_FALSE(toc->track(5).audio);
  }
  EXPECT_EQ(toc->leadOutLsn(), start + dataFrames);
  EXPECT_TRUE(source.present());
}

TEST_P(LibcdioDiscSourceSheets, ReadEachTrackWithItsOwnTone) {
  const std::vector<int32_t> frames{3, 2, 4};
  const QString sheet = make(frames);
  const auto tones = readTones(sheet);
  LibcdioDiscSource source(sheet);
  const auto toc = source.open();
  ASSERT_TRUE(toc.has_value());

  for (int32_t k = 1; k <= toc->trackCount(); ++k) {
    std::array<std::byte, DiscSource::kSectorBytes> sector{};
    ASSERT_TRUE(source.readAudioSectors(toc->track(k).startLsn, sector));
    const auto samples = leftChannel(sector);
    for (std::size_t n = 0; n < samples.size(); ++n) {
      const double expected =
          0.3 * 32767 *
          std::sin(2 * std::numbers::pi * tones[static_cast<std::size_t>(k - 1)] *
                   static_cast<double>(n) / 44100);
      ASSERT_NEAR(samples[n], expected, 1.0) << "track " << k << " sample " << n;
    }
  }
}

// libcdio gives every track of a disc-at-once Nero image the first track's mode.
INSTANTIATE_TEST_SUITE_P(Formats, LibcdioDiscSourceSheets,
                         testing::Values(ImageFormat{"cue", true}, ImageFormat{"toc", true},
                                         ImageFormat{"nrg", false}),
                         named_case::RowName());

TEST_F(LibcdioDiscSourceTest, RefusesReadsOutsideTheImageOrOfPartSectors) {
  LibcdioDiscSource source(images_.make(QStringLiteral("disc"), {10}));
  ASSERT_TRUE(source.open().has_value());
  std::array<std::byte, DiscSource::kSectorBytes> sector{};
  EXPECT_FALSE(source.readAudioSectors(100000, sector));
  EXPECT_FALSE(source.readAudioSectors(0, std::span(sector).first(100)));
  source.close();
  EXPECT_FALSE(source.readAudioSectors(0, sector));
}

// A .toc sheet of one audio track of `frames` frames in `bin`, named by its
// absolute path, so that it is found from any working directory.
QString tocSheetFor(DiscImages& images, const QString& bin, int frames) {
  return images.write(QStringLiteral("sheet.toc"),
                      "CD_DA\nTRACK AUDIO\nFILE \"" + QFile::encodeName(bin) +
                          "\" 00:00:00 00:00:" + QByteArray::number(frames) + "\n");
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
    {"NeroImageCutBeforeItsChunks",
     [](DiscImages& images) {
       const QString nrg =
           images.make(QStringLiteral("disc"), {100, 100}, 0, QStringLiteral("nrg"));
       QFile::resize(nrg, 250 * DiscSource::kSectorBytes);
       return nrg;
     }},
    {"NeroChunkLongerThanTheImage",
     [](DiscImages& images) {
       // libcdio walks on by a chunk's length into memory that is not the image's.
       const QString nrg =
           images.make(QStringLiteral("disc"), {100, 100}, 0, QStringLiteral("nrg"));
       QFile image(nrg);
       if (!image.open(QIODevice::ReadWrite)) {
         throw std::runtime_error("cannot open the image");
       }
       const QByteArray bytes = image.readAll();
       image.seek(bytes.lastIndexOf("SINF") + 4);
       image.write(QByteArray("\x7f\xff\xff\xf0", 4));
       return nrg;
     }},
    {"TocSheetLongerThanItsBin",
     [](DiscImages& images) {
       // libcdio checks a FILE's length against the file, but not where it starts.
       const QByteArray bin = QFile::encodeName(images.path(QStringLiteral("disc.bin")));
       images.make(QStringLiteral("disc"), {12});
       return images.write(QStringLiteral("sheet.toc"),
                           "CD_DA\nTRACK AUDIO\nFILE \"" + bin + "\" 00:00:00 00:00:10\n" +
                               "TRACK AUDIO\nFILE \"" + bin + "\" 00:00:10 00:00:10\n");
     }},
};

INSTANTIATE_TEST_SUITE_P(Sources, LibcdioDiscSourceNoDisc, testing::ValuesIn(kNoDiscCases),
                         named_case::RowName());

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

// --- things that are no disc and would make open() wait for ever

// A FIFO in place of one of an image's files; returns the source to open and
// the FIFO.
struct FifoCase {
  const char* name;
  std::pair<QString, QString> (*make)(DiscImages&);
};

class LibcdioDiscSourceFifo : public testing::TestWithParam<FifoCase> {};

QString makeFifo(const QString& path) {
  QFile::remove(path);
  if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) {
    throw std::runtime_error("mkfifo failed");
  }
  return path;
}

TEST_P(LibcdioDiscSourceFifo, IsNoDiscAndNeverOpened) {
  DiscImages images;
  const auto [sourcePath, fifo] = GetParam().make(images);
  LibcdioDiscSource source(sourcePath);

  auto opening = std::async(std::launch::async, [&] { return source.open(); });
  const bool finished = opening.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(finished) << "open() waits on the FIFO";
  // A writer that comes and goes lets a waiting open() and read() return.
  while (opening.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
      ::close(writer);
    }
  }
  if (finished) {
    EXPECT_FALSE(opening.get().has_value());
  }
}

const FifoCase kFifoCases[] = {
    {"TheSourceItself",
     [](DiscImages& images) {
       const QString fifo = makeFifo(images.path(QStringLiteral("disc.cue")));
       return std::pair(fifo, fifo);
     }},
    {"ANeroImage",
     [](DiscImages& images) {
       const QString fifo = makeFifo(images.path(QStringLiteral("disc.nrg")));
       return std::pair(fifo, fifo);
     }},
    {"TheBinBesideACueSheet",
     [](DiscImages& images) {
       const QString cue = images.make(QStringLiteral("disc"), {10});
       return std::pair(cue, makeFifo(images.path(QStringLiteral("disc.bin"))));
     }},
    {"TheCueSheetBesideABin",
     [](DiscImages& images) {
       images.make(QStringLiteral("disc"), {10});
       return std::pair(images.path(QStringLiteral("disc.bin")),
                        makeFifo(images.path(QStringLiteral("disc.cue"))));
     }},
    {"TheFileATocSheetNames",
     [](DiscImages& images) {
       const QString fifo = makeFifo(images.path(QStringLiteral("data.bin")));
       return std::pair(tocSheetFor(images, fifo, 10), fifo);
     }},
};

INSTANTIATE_TEST_SUITE_P(InPlaceOf, LibcdioDiscSourceFifo, testing::ValuesIn(kFifoCases),
                         named_case::RowName());

// --- an image whose data goes while it is open

struct LosingData {
  const char* name;
  const char* extension;  // of the image made
  void (*lose)(DiscImages&);
};

class LibcdioDiscSourceLosesData : public testing::TestWithParam<LosingData> {};

TEST_P(LibcdioDiscSourceLosesData, IsNoLongerPresent) {
  DiscImages images;
  LibcdioDiscSource source(images.make(QStringLiteral("disc"), {100, 100}, 0,
                                       QString::fromLatin1(GetParam().extension)));
  ASSERT_TRUE(source.open().has_value());
  ASSERT_TRUE(source.present());

  GetParam().lose(images);

  EXPECT_FALSE(source.present());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LibcdioDiscSourceLosesData,
    testing::Values(LosingData{"BinCutInHalf", "cue",
                               [](DiscImages& images) {
                                 QFile::resize(images.path(QStringLiteral("disc.bin")),
                                               100 * DiscSource::kSectorBytes);
                               }},
                    LosingData{"BinEmptied", "cue",
                               [](DiscImages& images) {
                                 QFile::resize(images.path(QStringLiteral("disc.bin")), 0);
                               }},
                    LosingData{"BinRemoved", "cue",
                               [](DiscImages& images) {
                                 QFile::remove(images.path(QStringLiteral("disc.bin")));
                               }},
                    LosingData{"NeroImageCutShort", "nrg",
                               [](DiscImages& images) {
                                 QFile::resize(images.path(QStringLiteral("disc.nrg")),
                                               250 * DiscSource::kSectorBytes);
                               }},
                    LosingData{"NeroImageRemoved", "nrg",
                               [](DiscImages& images) {
                                 QFile::remove(images.path(QStringLiteral("disc.nrg")));
                               }}),
    named_case::RowName());

TEST_F(LibcdioDiscSourceTest, AnImageThatFailedAReadStaysGoneWhenItsFileIsWholeAgain) {
  LibcdioDiscSource source(images_.make(QStringLiteral("disc"), {100, 100}));
  ASSERT_TRUE(source.open().has_value());
  const QString bin = images_.path(QStringLiteral("disc.bin"));
  const qint64 size = QFileInfo(bin).size();
  std::array<std::byte, DiscSource::kSectorBytes> sector{};

  ASSERT_TRUE(QFile::resize(bin, 10 * DiscSource::kSectorBytes));
  EXPECT_FALSE(source.readAudioSectors(150, sector));
  ASSERT_TRUE(QFile::resize(bin, size));  // as long as before, its data lost

  EXPECT_FALSE(source.present());
}

// --- a drive's answer to "was the disc changed?"

TEST(LibcdioDiscSourceMediaChange, OnlyAnAnswerOfOneIsAChange) {
  EXPECT_TRUE(LibcdioDiscSource::isMediaChange(1));
  for (const int answer : std::initializer_list<int>{
           0, DRIVER_OP_ERROR, DRIVER_OP_UNSUPPORTED, DRIVER_OP_UNINIT, DRIVER_OP_NOT_PERMITTED,
           DRIVER_OP_BAD_PARAMETER, DRIVER_OP_BAD_POINTER, DRIVER_OP_NO_DRIVER}) {
    EXPECT_FALSE(LibcdioDiscSource::isMediaChange(answer)) << "answer " << answer;
  }
}

TEST(LibcdioDiscSourceMediaChange, AFailureOfAGoneDriveIsNoDisc) {
  for (const int error : {ENODEV, ENXIO, EIO}) {
    EXPECT_TRUE(LibcdioDiscSource::isDriveGone(error)) << "errno " << error;
  }
  for (const int error : {0, EINVAL, ENOTTY, ENOSYS, EBUSY}) {
    EXPECT_FALSE(LibcdioDiscSource::isDriveGone(error)) << "errno " << error;
  }
}

// --- libcdio's own messages

TEST(LibcdioDiscSourceMessages, LibcdiosWarningsOnlyWithSonavelDebug) {
  DiscImages images;
  // libcdio warns of every track shorter than a pregap.
  const QString cue = images.make(QStringLiteral("disc"), {10, 10, 10});
  const bool wasSet = qEnvironmentVariableIsSet("SONAVEL_DEBUG");
  const QByteArray saved = qgetenv("SONAVEL_DEBUG");
  for (const bool debug : {false, true}) {
    if (debug) {
      qputenv("SONAVEL_DEBUG", "1");
    } else {
      qunsetenv("SONAVEL_DEBUG");
    }
    InstallProgramLog();  // reads SONAVEL_DEBUG, as the program does at its start
    StderrCapture errors;
    LibcdioDiscSource source(cue);
    ASSERT_TRUE(source.open().has_value());
    const std::string written = errors.text();
    EXPECT_EQ(written.find("pregap") != std::string::npos, debug)
        << (debug ? "with" : "without") << " SONAVEL_DEBUG: \"" << written << '"';
  }
  if (wasSet) {
    qputenv("SONAVEL_DEBUG", saved);
  } else {
    qunsetenv("SONAVEL_DEBUG");
  }
  InstallProgramLog();
}

TEST(LibcdioDiscSourceMessages, AFailedReadIsExplainedOnlyWithSonavelDebug) {
  const bool wasSet = qEnvironmentVariableIsSet("SONAVEL_DEBUG");
  const QByteArray saved = qgetenv("SONAVEL_DEBUG");
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "with SONAVEL_DEBUG" : "without SONAVEL_DEBUG");
    DiscImages images;
    LibcdioDiscSource source(images.make(QStringLiteral("disc"), {100, 100}));
    ASSERT_TRUE(source.open().has_value());
    ASSERT_TRUE(
        QFile::resize(images.path(QStringLiteral("disc.bin")), 10 * DiscSource::kSectorBytes));
    if (debug) {
      qputenv("SONAVEL_DEBUG", "1");
    } else {
      qunsetenv("SONAVEL_DEBUG");
    }
    InstallProgramLog();
    StderrCapture errors;
    std::array<std::byte, DiscSource::kSectorBytes> sector{};
    EXPECT_FALSE(source.readAudioSectors(150, sector));
    const std::string written = errors.text();
    if (debug) {
      // libcdio's reason after the frame, on one line.
      const std::string told = "sonavel.disc: libcdio cannot read 1 sectors at frame 150: ";
      EXPECT_EQ(written.rfind(told, 0), 0U) << written;
      EXPECT_GT(written.size(), told.size() + 1) << written;
      EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
    } else {
      EXPECT_EQ(written, "");
    }
  }
  if (wasSet) {
    qputenv("SONAVEL_DEBUG", saved);
  } else {
    qunsetenv("SONAVEL_DEBUG");
  }
  InstallProgramLog();
}

}  // namespace
