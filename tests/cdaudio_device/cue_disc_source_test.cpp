// SPDX-License-Identifier: GPL-3.0-or-later
// Rips as ripping tools write them, read by their cue sheets: each against the
// same disc as one .bin read through libcdio, for its tracks, its length, its
// disc ID, its names and its sound, sector for sector; and the sheets and files
// that cannot be played, each refused in one line that names the file and why.

#include "cdaudio/disc/cue_disc_source.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cdaudio/disc/libcdio_disc_source.h"
#include "common/disc_id.h"
#include "support/disc_images.h"
#include "support/named_case.h"
#include "support/stderr_capture.h"

namespace {

using named_case::PrintTo;

struct RipCase {
  const char* name;
  std::vector<const char*> arguments;  // for the generator, beside --out and --noise
  // The files named as on Windows and found here: each said in one line.
  int windowsNames = 0;
};

// 100 + 81 + 64 = 245 frames. None of the three is a whole number of seconds, so the starts of
// tracks 2 and 3 do not fall on one either.
const std::vector<const char*> kThreeTracks = {"--track-frames", "100", "--track-frames", "81",
                                               "--track-frames", "64"};

// Puts the tracks ahead of the row's own options. A row that gives its tracks titles passes its
// own list, because each title goes with the frame count before it.
std::vector<const char*> withTracks(std::vector<const char*> arguments,
                                    const std::vector<const char*>& tracks = kThreeTracks) {
  arguments.insert(arguments.begin(), tracks.begin(), tracks.end());
  return arguments;
}

class RipAsDisc : public testing::TestWithParam<RipCase> {
 protected:
  // New for each row, as googletest builds a fixture for every test, so the files of one rip
  // cannot stand in for those of another.
  DiscImages images_;
};

// Reads every sector of the disc, one read a track, as the player reads them.
std::vector<std::byte> soundOf(DiscSource& source, const DiscToc& toc) {
  std::vector<std::byte> sound;
  // Data tracks are left out, as they hold no sound. The size of the buffer sets how many sectors
  // are read: a track of 100 frames takes 100 * kSectorBytes. A failed read is noted and the walk
  // goes on, since a function that returns a value cannot use ASSERT.
  for (int32_t k = 1; k <= toc.trackCount(); ++k) {
    if (!toc.track(k).audio) {
      continue;
    }
    const int32_t start = toc.track(k).startLsn;
    std::vector<std::byte> track(static_cast<std::size_t>(toc.trackEndLsn(k) - start) *
                                 DiscSource::kSectorBytes);
    EXPECT_TRUE(source.readAudioSectors(start, track)) << "track " << k;
    sound.insert(sound.end(), track.begin(), track.end());
  }
  return sound;
}

TEST_P(RipAsDisc, PlaysAsTheSameDiscAsOneBin) {
  // One run of the generator writes both the .bin with its sheet and the rip with disc-rip.cue, so
  // any difference found below comes from the reading, not from the sound.
  QStringList arguments{QStringLiteral("--out"), images_.path(QStringLiteral("disc.cue")),
                        QStringLiteral("--noise"), QStringLiteral("7")};
  for (const char* argument : GetParam().arguments) {
    arguments << QString::fromUtf8(argument);
  }
  const DiscImages::Run made = DiscImages::runGenerator(arguments);
  ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

  LibcdioDiscSource bin(images_.path(QStringLiteral("disc.cue")));
  CueDiscSource rip(images_.path(QStringLiteral("disc-rip.cue")));
  const auto binToc = bin.open();
  // Starts after the .bin has been opened, so that the text holds only what the rip's source says.
  StderrCapture errors;
  const auto ripToc = rip.open();
  ASSERT_TRUE(binToc);
  ASSERT_TRUE(ripToc) << errors.text();
  const std::string said = errors.text();
  // Rows without Windows names must open without a word. In the others both the newlines and the
  // line endings are counted against the row's number, so that no other line can slip in among
  // them.
  if (GetParam().windowsNames == 0) {
    EXPECT_EQ(said, "");
  } else {
    const std::string line = " is not there; playing ";
    const std::string end = ", its name read as a Windows one\n";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), GetParam().windowsNames) << said;
    std::size_t lines = 0;
    // Counts how often the ending occurs by searching again from one past the last find. Three
    // files named in a Windows folder must give 3.
    for (std::size_t at = said.find(end); at != std::string::npos; at = said.find(end, at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(GetParam().windowsNames)) << said;
    EXPECT_NE(said.find(line), std::string::npos) << said;
  }

  // ASSERT, because the loop asks both tables for each track number and needs them to be equally
  // long.
  ASSERT_EQ(ripToc->trackCount(), binToc->trackCount());
  for (int32_t k = 1; k <= binToc->trackCount(); ++k) {
    EXPECT_EQ(ripToc->track(k).startLsn, binToc->track(k).startLsn) << "track " << k;
    EXPECT_EQ(ripToc->track(k).audio, binToc->track(k).audio) << "track " << k;
    EXPECT_EQ(ripToc->trackLengthMs(k), binToc->trackLengthMs(k)) << "track " << k;
  }
  EXPECT_EQ(ripToc->leadOutLsn(), binToc->leadOutLsn());
  // The disc ID is worked out from the lengths in milliseconds, so a rip that is off by a frame
  // somewhere could lose the names stored under it.
  EXPECT_EQ(DiscId(ripToc->lengthMs()), DiscId(binToc->lengthMs()));
  EXPECT_EQ(ripToc->text(), binToc->text());
  // Compared as a bool, so a failure prints one short message and not the bytes of two discs.
  EXPECT_TRUE(soundOf(rip, *ripToc) == soundOf(bin, *binToc)) << "the sound differs";
  EXPECT_TRUE(rip.present());
}

// The rows vary one thing at a time where they can: the format, one file or one a track, pregaps,
// folders, the sheet's line ends and case, names, and data tracks. The last three set the count of
// Windows names: 3 for a file a track, 1 for one FLAC, and 2 where a data track joins one WAV.
// googletest needs the names to be unique and fit for a test name.
INSTANTIATE_TEST_SUITE_P(
    Rips, RipAsDisc,
    testing::Values(
        RipCase{"OneWav", withTracks({"--rip", "wav"})},
        RipCase{"OneFlac", withTracks({"--rip", "flac"})},
        RipCase{"OneAiff", withTracks({"--rip", "aiff"})},
        RipCase{"OneMotorola", withTracks({"--rip", "motorola"})},
        RipCase{"BinaryPerTrack", withTracks({"--rip", "binary", "--rip-per-track"})},
        RipCase{"FlacPerTrackPregapsInTheFileBefore",
                withTracks({"--rip", "flac", "--rip-per-track", "--rip-pregap-frames", "30"})},
        RipCase{"WavPregapsInOneFile", withTracks({"--rip", "wav", "--rip-pregap-frames", "30"})},
        RipCase{"WavPerTrackInASubFolder",
                withTracks({"--rip", "wav", "--rip-per-track", "--rip-folder", "Some Disc"})},
        RipCase{"FlacByAbsolutePath",
                withTracks({"--rip", "flac", "--rip-per-track", "--rip-absolute"})},
        RipCase{"ByteOrderMarkCrLowerCase",
                withTracks({"--rip", "flac", "--rip-style", "bom", "--rip-style", "cr",
                            "--rip-style", "lower"})},
        RipCase{"CrLfLowerCasePerTrack",
                withTracks({"--rip", "wav", "--rip-per-track", "--rip-pregap-frames", "10",
                            "--rip-style", "crlf", "--rip-style", "lower"})},
        RipCase{"CdText", withTracks({"--rip", "flac", "--rip-per-track", "--title", "Ä Disc",
                                      "--performer", "Someone", "--rip-style", "lower"},
                                     {"--track-frames", "100", "--track-title", "Öne",
                                      "--track-frames", "81", "--track-title", "Two"})},
        RipCase{"CdExtra", withTracks({"--rip", "wav", "--data-track-frames", "50"})},
        RipCase{"CdExtraPerTrack",
                withTracks({"--rip", "flac", "--rip-per-track", "--data-track-frames", "50"})},
        RipCase{"DataFirst",
                withTracks({"--rip", "flac", "--data-track-frames", "50", "--data-first"})},
        RipCase{
            "WavPerTrackInAWindowsSubFolder",
            withTracks({"--rip", "wav", "--rip-per-track", "--rip-folder", "CD1", "--rip-windows"}),
            3},
        RipCase{"FlacOnAWindowsDrive",
                withTracks({"--rip", "flac", "--rip-absolute", "--rip-windows"}), 1},
        RipCase{"CdExtraOnAWindowsDrive",
                withTracks({"--rip", "wav", "--data-track-frames", "50", "--rip-absolute",
                            "--rip-windows"}),
                2}),
    named_case::RowName());

// --- sheets and files that cannot be played

void writeSound(const QString& path, int format, int rate, int channels) {
  // libsndfile reads the wanted rate, channels and format from this struct when it opens a file
  // for writing; the other fields start at zero.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  // This ends only writeSound, not the test that called it. The test is marked as failed but goes
  // on to open the source.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // 588 samples a channel make one CD sector (44100 / 75), so this is ten sectors of a steady
  // level. The vector counts each channel's samples, while sf_writef_double counts frames, which
  // is why only the vector's size is multiplied by channels.
  const std::vector<double> samples(static_cast<std::size_t>(588 * 10 * channels), 0.25);
  sf_writef_double(file, samples.data(), 588 * 10);
  // Closing completes the file, so it must be done before the source under test reads it.
  sf_close(file);
}

struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and get the path
  // as their argument.
  void (*prepare)(const QString& file);  // makes the file the sheet names, disc.wav
  const char* reason;
};

// Each row spoils one thing, and its reason carries the value found, such as 48000 Hz or 1
// channel. Opening a FIFO to read waits until someone writes to it, so the "Fifo" row would hang
// if the kind of file were not looked at before the file is opened.
const RefusalCase kRefusals[] = {
    {"Missing", [](const QString&) {}, "disc.wav is not there"},
    {"Fifo",
     [](const QString& file) { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); },
     "disc.wav is not a regular file"},
    {"Folder", [](const QString& file) { ASSERT_TRUE(QDir().mkdir(file)); },
     "disc.wav is not a regular file"},
    {"At48kHz",
     [](const QString& file) { writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2); },
     "disc.wav is at 48000 Hz, not 44100 Hz"},
    {"Mono",
     [](const QString& file) { writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1); },
     "disc.wav has 1 channel, not 2 (stereo)"},
    {"TwentyFourBit",
     [](const QString& file) { writeSound(file, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2); },
     "disc.wav is 24-bit PCM, not 16-bit"},
    {"FloatingPoint",
     [](const QString& file) { writeSound(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2); },
     "disc.wav is not PCM audio"},
    {"NotASoundFile",
     [](const QString& file) {
       // The local QFile is closed when the lambda ends, so the text is on disk before the source
       // looks at it.
       QFile text(file);
       ASSERT_TRUE(text.open(QIODevice::WriteOnly));
       text.write("no sound in here\n");
     },
     "disc.wav is not a sound file libsndfile can read"},
};

class RefusedRip : public testing::TestWithParam<RefusalCase> {};

// The sheet itself is sound and the same for each row, so the refusal can only come from what
// prepare() made of disc.wav.
TEST_P(RefusedRip, IsRefusedInOneLineNamingTheFileAndWhy) {
  DiscImages images;
  const QString sheet = images.write(QStringLiteral("disc.cue"),
                                     "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n"
                                     "    INDEX 01 00:00:00\n");
  GetParam().prepare(images.path(QStringLiteral("disc.wav")));
  CueDiscSource source(sheet);
  StderrCapture errors;
  EXPECT_FALSE(source.open());
  const std::string text = errors.text();
  const std::string expected =
      "sonavel: " + QFile::encodeName(sheet).toStdString() + ": " +
      QFile::encodeName(images.path(QStringLiteral("disc.wav"))).toStdString();
  // rfind with position 0 tries only the very start of the text, so this asks whether the line
  // begins with the program, the sheet and the sound file, in that order.
  EXPECT_EQ(text.rfind(expected, 0), 0U) << text;
  EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_FALSE(source.present());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedRip, testing::ValuesIn(kRefusals), named_case::RowName());

// Sheets libcue cannot parse, or parses only in part after saying so on
// stderr: only this program's own line is heard, one naming the sheet and
// why, and a sheet that can play plays.
struct SheetCase {
  const char* name;
  const char* tracks;  // the sheet's lines after FILE "disc.bin" BINARY
  const char* reason;  // of the refusal; nullptr: the sheet plays, without a word
};

const SheetCase kSheets[] = {
    {"UnknownTrackMode", "TRACK 01 CDG\nINDEX 01 00:00:00\n",
     "has at line 2 \"TRACK 01 CDG\", where TRACK needs a number and a mode (AUDIO, "
     "MODE1/2352...)"},
    {"TrackWithoutNumber", "TRACK AUDIO\nINDEX 01 00:00:00\n",
     "has at line 2 \"TRACK AUDIO\", where TRACK needs"},
    {"LongTrackLine",
     "TRACK 01 AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO\n"
     "INDEX 01 00:00:00\n",
     "has at line 2 \"TRACK 01 AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUDIO AUD...\", where "
     "TRACK needs"},
    {"IndexWithoutTime", "TRACK 01 AUDIO\nINDEX 01 soon\n",
     "has at line 3 \"INDEX 01 soon\", where INDEX needs a number and a time MM:SS:FF"},
    {"TrackWithoutIndex", "TRACK 01 AUDIO\nTITLE \"x\"\nTRACK 02 AUDIO\nINDEX 01 00:00:50\n",
     "has a TRACK with no INDEX line, at line 2"},
    {"LastTrackWithoutIndex", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n",
     "has a TRACK with no INDEX line, at line 4"},
    {"NoTrack", "TITLE \"nothing\"\n", "has no TRACK line"},
    {"UnknownFlag", "TRACK 01 AUDIO\nFLAGS DATA DCP\nINDEX 01 00:00:00\n", nullptr},
    {"CatalogAfterATrack", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nCATALOG 0123456789012\n", nullptr},
    {"UnknownWordsAndRemarks",
     "REM DATE\nREM WHATEVER \xC3\xA9t\xC3\xA9\nTRACK 01 AUDIO\nSONGWRITER\nISRC ?\n"
     "INDEX 01 00:00:00\n$%&\n",
     nullptr},
    {"TwoFilesBeforeATrack",
     "TRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"disc.bin\" BINARY\n"
     "FILE \"disc.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:50\n",
     nullptr},
};

class SheetLibcueCannotRead : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetLibcueCannotRead, SaysOneLineOfItsOwnOrPlays) {
  DiscImages images;
  // Makes the disc.bin of 100 frames that the sheets name, so a sheet is not refused for want of
  // its file.
  images.make(QStringLiteral("disc"), {100});
  const QString path = images.write(QStringLiteral("disc.cue"),
                                    QByteArray("FILE \"disc.bin\" BINARY\n") + GetParam().tracks);
  CueDiscSource source(path);
  StderrCapture errors;
  const auto toc = source.open();
  const std::string text = errors.text();
  // These rows end here: they have no refusal to look for, and searching a string for a null
  // pointer is undefined.
  if (GetParam().reason == nullptr) {
    EXPECT_TRUE(toc);
    EXPECT_EQ(text, "");
    return;
  }
  EXPECT_FALSE(toc);
  EXPECT_EQ(text.rfind("sonavel: " + QFile::encodeName(path).toStdString() + ": ", 0), 0U) << text;
  EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetLibcueCannotRead, testing::ValuesIn(kSheets),
                         named_case::RowName());

// Tracks out of their place are left out as libcdio's reading of the same
// sheet leaves them out, in the same words; the others play.
struct MisplacedCase {
  const char* name;
  // Separated by single spaces. The numbers go straight into the FF field of MM:SS:FF, so they
  // must stay below 75.
  const char* indexes;  // INDEX 01 of tracks 1 to 3, in frames, within disc.bin's 100
};

class MisplacedTracks : public testing::TestWithParam<MisplacedCase> {};

TEST_P(MisplacedTracks, AreLeftOutAsLibcdioLeavesThemOut) {
  DiscImages images;
  images.make(QStringLiteral("disc"), {100});
  QByteArray sheet = "FILE \"disc.bin\" BINARY\n";
  int number = 0;
  // Writes one TRACK with its INDEX for each number: "0 50 30" gives 00:00:00, 00:00:50 and
  // 00:00:30, so track 3 starts before track 2. The single number is padded to two digits. The "0"
  // before the track number suits up to nine tracks.
  for (const QByteArray& frame : QByteArray(GetParam().indexes).split(' ')) {
    sheet += "  TRACK 0" + QByteArray::number(++number) +
             " AUDIO\n    INDEX 01 00:00:" + frame.rightJustified(2, '0') + "\n";
  }
  const QString path = images.write(QStringLiteral("disc.cue"), sheet);
  LibcdioDiscSource bin(path);
  CueDiscSource rip(path);
  std::string binSaid;
  std::string ripSaid;
  std::optional<DiscToc> binToc;
  std::optional<DiscToc> ripToc;
  {
    // Each source is opened in a block with a capture of its own, which ends before the next
    // begins, so the two texts do not mix. The tables are declared outside because they are
    // compared after both blocks.
    StderrCapture errors;
    binToc = bin.open();
    binSaid = errors.text();
  }
  {
    StderrCapture errors;
    ripToc = rip.open();
    ripSaid = errors.text();
  }
  ASSERT_TRUE(binToc);
  ASSERT_TRUE(ripToc) << ripSaid;
  // The whole text must be equal, not just a part. Which track is dropped is not written down
  // here; the reading through libcdio decides it, and the starts compared below show that both
  // kept the same ones.
  EXPECT_EQ(ripSaid, binSaid);
  EXPECT_NE(ripSaid.find("the other tracks play"), std::string::npos) << ripSaid;
  ASSERT_EQ(ripToc->trackCount(), binToc->trackCount());
  for (int32_t k = 1; k <= binToc->trackCount(); ++k) {
    EXPECT_EQ(ripToc->track(k).startLsn, binToc->track(k).startLsn) << "track " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, MisplacedTracks,
                         testing::Values(MisplacedCase{"StartsBeforeTheOneBefore", "0 50 30"},
                                         MisplacedCase{"TwoAtOneFrame", "0 40 40"}),
                         named_case::RowName());

// The sheet's CD-TEXT reads as libcdio's reading of the same sheet reads it:
// UTF-8 where it is valid UTF-8, else Latin-1.
TEST(CueDiscSourceTest, ReadsCdTextInUtf8OrLatin1AsLibcdioDoes) {
  DiscImages images;
  images.make(QStringLiteral("disc"), {60, 40});
  // One sheet mixes both encodings, so the choice has to be made for each string. C3 B6 is valid
  // UTF-8 for one letter, while E9 before a space is not valid UTF-8 and reads as Latin-1. When
  // changing these, note that a \x escape takes in every hex digit after it, so the next letter
  // must not be one of a to f.
  const QString path =
      images.write(QStringLiteral("disc.cue"),
                   "PERFORMER \"Bj\xC3\xB6rk\"\nTITLE \"Caf\xE9 Latin\"\nFILE \"disc.bin\" BINARY\n"
                   "  TRACK 01 AUDIO\n    TITLE \"\xC3\x84rger\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Gr\xFC\xDF\"\n    INDEX 01 00:00:60\n");
  LibcdioDiscSource bin(path);
  CueDiscSource rip(path);
  const auto binToc = bin.open();
  const auto ripToc = rip.open();
  ASSERT_TRUE(binToc);
  ASSERT_TRUE(ripToc);
  EXPECT_EQ(ripToc->text(), binToc->text());
  // Agreement alone would also pass if both sources misread the text alike, so the expected
  // letters are spelt out as well.
  EXPECT_EQ(ripToc->text().performer, QStringLiteral("Bj\u00F6rk"));
  EXPECT_EQ(ripToc->text().title, QStringLiteral("Caf\u00E9 Latin"));
  EXPECT_EQ(ripToc->text().trackTitle(1), QStringLiteral("\u00C4rger"));
  EXPECT_EQ(ripToc->text().trackTitle(2), QStringLiteral("Gr\u00FC\u00DF"));
}

// A WAV rip compressed to FLAC later keeps the sheet that names the WAV; a
// sheet renamed with its one image names the image by its old name.
struct StandInCase {
  const char* name;
  const char* rip;        // the generator's --rip
  // This file does not exist, which is what makes the source look for another.
  const char* named;      // in the sheet, in place of the file the generator wrote
  const char* sheetName;  // the sheet's file name
  const char* playing;    // the file played in its place
};

class StandInFile : public testing::TestWithParam<StandInCase> {};

TEST_P(StandInFile, IsPlayedInTheNamedFilesPlaceAndSaidSo) {
  const StandInCase& row = GetParam();
  DiscImages images;
  const DiscImages::Run made = DiscImages::runGenerator(
      {QStringLiteral("--out"), images.path(QStringLiteral("disc.cue")),
       QStringLiteral("--track-frames"), QStringLiteral("90"), QStringLiteral("--track-frames"),
       QStringLiteral("40"), QStringLiteral("--rip"), QString::fromUtf8(row.rip)});
  ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
  QFile sheetFile(images.path(QStringLiteral("disc-rip.cue")));
  ASSERT_TRUE(sheetFile.open(QIODevice::ReadOnly));
  QByteArray sheet = sheetFile.readAll();
  // FILE, a space and the quote are 6 characters, so this is where the name starts. It is replaced
  // up to the closing quote, and only in the first FILE line, which is enough because these rips
  // are one file.
  const qsizetype nameStart = sheet.indexOf("FILE \"") + 6;
  sheet.replace(nameStart, sheet.indexOf('"', nameStart) - nameStart, row.named);
  // Both rows use the name of the generator's own sheet, so this writes over it; its text was read
  // into memory before.
  const QString renamed = images.write(QString::fromUtf8(row.sheetName), sheet);

  CueDiscSource source(renamed);
  StderrCapture errors;
  const auto toc = source.open();
  ASSERT_TRUE(toc) << errors.text();
  EXPECT_EQ(toc->trackCount(), 2);
  EXPECT_EQ(toc->leadOutLsn(), 130);
  const auto encoded = [&](const char* name) {
    return QFile::encodeName(images.path(QString::fromUtf8(name))).toStdString();
  };
  // The full text is compared: the sheet, the missing file and the one played, each with its path,
  // and nothing else.
  EXPECT_EQ(errors.text(), "sonavel: " + QFile::encodeName(renamed).toStdString() + ": " +
                               encoded(row.named) + " is not there; playing " +
                               encoded(row.playing) + " beside it\n");
  std::vector<std::byte> sector(DiscSource::kSectorBytes);
  EXPECT_TRUE(source.readAudioSectors(129, sector));
}

INSTANTIATE_TEST_SUITE_P(Files, StandInFile,
                         testing::Values(StandInCase{"FlacForTheWav", "flac", "disc-rip.wav",
                                                     "disc-rip.cue", "disc-rip.flac"},
                                         StandInCase{"TheBinBesideARenamedSheet", "binary",
                                                     "old name.bin", "disc-rip.cue",
                                                     "disc-rip.bin"}),
                         named_case::RowName());

// PREGAP and POSTGAP are silence in no file: the tracks after them move on.
TEST(CueDiscSourceTest, PlaysPregapAndPostgapAsSilenceBetweenTheFilesSound) {
  DiscImages images;
  ASSERT_EQ(DiscImages::runGenerator(
                {QStringLiteral("--out"), images.path(QStringLiteral("disc.cue")),
                 QStringLiteral("--noise"), QStringLiteral("3"), QStringLiteral("--track-frames"),
                 QStringLiteral("20"), QStringLiteral("--track-frames"), QStringLiteral("10")})
                .exitCode,
            0);
  // disc.bin holds 20 + 10 frames without a gap. The sheet adds 5 frames after track 1 and 7
  // before track 2; INDEX 01 of track 2 still counts within the file and so stays at 20.
  const QString sheet =
      images.write(QStringLiteral("gaps.cue"),
                   "FILE \"disc.bin\" BINARY\n"
                   "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    POSTGAP 00:00:05\n"
                   "  TRACK 02 AUDIO\n    PREGAP 00:00:07\n    INDEX 01 00:00:20\n");
  CueDiscSource source(sheet);
  const auto toc = source.open();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->trackCount(), 2);
  EXPECT_EQ(toc->track(2).startLsn, 20 + 5 + 7);
  // The 30 frames in the file and the 12 of silence.
  EXPECT_EQ(toc->leadOutLsn(), 42);

  QFile binFile(images.path(QStringLiteral("disc.bin")));
  ASSERT_TRUE(binFile.open(QIODevice::ReadOnly));
  const QByteArray bin = binFile.readAll();
  // The whole disc in one read, which has to pass from the file into the silence and back into the
  // file.
  std::vector<std::byte> disc(42 * DiscSource::kSectorBytes);
  ASSERT_TRUE(source.readAudioSectors(0, disc));
  // Copies out count sectors of the disc, starting at sector from, in the type the file's bytes
  // have, so that the two can be compared.
  const auto sectors = [&](std::size_t from, std::size_t count) {
    return QByteArray(reinterpret_cast<const char*>(disc.data()) + from * DiscSource::kSectorBytes,
                      static_cast<qsizetype>(count * DiscSource::kSectorBytes));
  };
  const qsizetype sector = DiscSource::kSectorBytes;
  EXPECT_TRUE(sectors(0, 20) == bin.left(20 * sector));
  // Sectors 20 to 31, the 5 of the postgap and the 7 of the pregap, are zero bytes.
  EXPECT_TRUE(sectors(20, 12) == QByteArray(12 * sector, '\0'));
  // From disc sector 32 the sound goes on at sector 20 of the file: nothing of it is skipped or
  // played twice around the gap.
  EXPECT_TRUE(sectors(32, 10) == bin.mid(20 * sector, 10 * sector));
}

}  // namespace
