// SPDX-License-Identifier: GPL-3.0-or-later
// Disc images as users keep them: linked from another folder, replaced by
// another image while they play, with sheets that are partly wrong, and .toc
// sheets written with cdrdao's DATAFILE keyword.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <string>

#include "cdaudio/disc/libcdio_disc_source.h"
#include "support/disc_images.h"
#include "support/named_case.h"
#include "support/read_only_folder.h"
#include "support/stderr_capture.h"

namespace {

using named_case::PrintTo;

void link(const QString& target, const QString& linkPath) {
  // symlink() does not replace an existing name, so an old link has to go first. That also lets a
  // test point a link elsewhere by calling this again.
  QFile::remove(linkPath);
  if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) !=
      0) {
    throw std::runtime_error("symlink failed");
  }
}

// Moves `from` over `to` in one step, as a download or an editor saving does.
void replace(const QString& from, const QString& to) {
  // rename() swaps the name over atomically, whereas QFile::rename() refuses an existing target.
  // Whoever has the old file open keeps reading the old data, so the change shows at the path and
  // not in the descriptor.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throw std::runtime_error("rename failed");
  }
}

std::vector<int32_t> startsOf(const DiscToc& toc) {
  std::vector<int32_t> starts;
  // Track numbers run from 1 to trackCount() inclusive.
  for (int32_t k = 1; k <= toc.trackCount(); ++k) {
    starts.push_back(toc.track(k).startLsn);
  }
  return starts;
}

// The lines written to stderr, each without its line break.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A line break at the very end adds no empty line: "a\n" gives one line and "a\n\nb" gives
  // three, the middle one empty. Empty text gives no lines, which the tests use to count messages.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further line break end is npos, and the huge count that results makes substr()
    // take the rest of the text.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// --- a sheet reached through a symbolic link in another folder

struct LinkedFormat {
  const char* name;  // the image's extension
};

class LibcdioImageThroughALink : public testing::TestWithParam<LinkedFormat> {};

TEST_P(LibcdioImageThroughALink, OpensAsTheImageItself) {
  DiscImages images;
  QTemporaryDir links;
  const QString image =
      images.make(QStringLiteral("album"), {30, 20}, 0, QString::fromLatin1(GetParam().name));
  // The link has another folder and another base name than the image, so data looked for beside
  // the link, or under the link's name, would not be found.
  const QString linked = links.filePath(QStringLiteral("mine.") + GetParam().name);
  link(image, linked);

  LibcdioDiscSource source(linked);
  const auto toc = source.open();

  ASSERT_TRUE(toc.has_value());
  // Tracks of 30 and 20 frames start at 0 and 30, and the disc ends at 50.
  EXPECT_EQ(startsOf(*toc), (std::vector<int32_t>{0, 30}));
  EXPECT_EQ(toc->leadOutLsn(), 50);
  EXPECT_TRUE(source.present());
}

INSTANTIATE_TEST_SUITE_P(Formats, LibcdioImageThroughALink,
                         testing::Values(LinkedFormat{"cue"}, LinkedFormat{"toc"},
                                         LinkedFormat{"nrg"}),
                         named_case::RowName());

// --- an image replaced while it is open, by one no shorter

struct Replacement {
  const char* name;
  const char* extension;  // of the image opened, "disc.<extension>" in the folder
  // Replaces one of its files; `other` is a folder to make the new files in.
  void (*replace)(DiscImages& images, DiscImages& other);
};

class LibcdioImageReplaced : public testing::TestWithParam<Replacement> {};

// The image is replaced while the source is open and nothing is read afterwards, so present() has
// to find out by itself.
TEST_P(LibcdioImageReplaced, IsTakenOut) {
  DiscImages images;
  // A second folder, because both images use the name "disc" and the new files must be complete
  // before they are moved into place.
  DiscImages other;
  const QString image =
      images.make(QStringLiteral("disc"), {40, 40}, 0, QString::fromLatin1(GetParam().extension));
  LibcdioDiscSource source(image);
  ASSERT_TRUE(source.open().has_value());
  ASSERT_TRUE(source.present());

  GetParam().replace(images, other);

  EXPECT_FALSE(source.present());
}

const Replacement kReplacements[] = {
    {"BinByAnotherOfTheSameSize", "cue",
     [](DiscImages& images, DiscImages& other) {
       // 20 + 60 frames are as many as 40 + 40, 188160 bytes each, so the size of the bin does not
       // give the exchange away.
       other.make(QStringLiteral("disc"), {20, 60});
       replace(other.path(QStringLiteral("disc.bin")), images.path(QStringLiteral("disc.bin")));
     }},
    {"CueSheetByALongerOne", "cue",
     [](DiscImages& images, DiscImages& other) {
       // Three tracks instead of two over the same 80 frames. The bin stays as it was, so the
       // sheet is what has changed.
       other.make(QStringLiteral("disc"), {20, 20, 40});
       replace(other.path(QStringLiteral("disc.cue")), images.path(QStringLiteral("disc.cue")));
     }},
    {"TocSheetByALongerOne", "toc",
     [](DiscImages& images, DiscImages& other) {
       other.make(QStringLiteral("disc"), {20, 20, 40}, 0, QStringLiteral("toc"));
       replace(other.path(QStringLiteral("disc.toc")), images.path(QStringLiteral("disc.toc")));
     }},
    {"NeroImageByAnotherOfTheSameSize", "nrg",
     [](DiscImages& images, DiscImages& other) {
       // Again 80 frames in two tracks, with the border between them at 60 instead of 40.
       other.make(QStringLiteral("disc"), {60, 20}, 0, QStringLiteral("nrg"));
       replace(other.path(QStringLiteral("disc.nrg")), images.path(QStringLiteral("disc.nrg")));
     }},
    {"BinRewrittenInPlace", "cue",
     [](DiscImages& images, DiscImages&) {
       // The same file, written again later: only its modification time tells.
       const QByteArray bin = QFile::encodeName(images.path(QStringLiteral("disc.bin")));
       struct stat status {};
       // An assertion that fails in here returns from the lambda alone; the test that called it
       // goes on and has the failure recorded.
       ASSERT_EQ(::stat(bin.constData(), &status), 0);
       QFile file(QFile::decodeName(bin));
       ASSERT_TRUE(file.open(QIODevice::ReadWrite));
       // Overwrites the first 4 bytes, so neither the length nor the identity of the file changes.
       ASSERT_EQ(file.write(QByteArray(4, '\x01')), 4);
       // Has to come before the times are set: data written out later would move the modification
       // time to the present again.
       file.close();
       // One full second after the old time, so that the difference also shows on a file system
       // with coarse time stamps or when the test runs quickly. The access time is kept.
       const std::array<timespec, 2> later{status.st_atim,
                                           {status.st_mtim.tv_sec + 1, status.st_mtim.tv_nsec}};
       ASSERT_EQ(::utimensat(AT_FDCWD, bin.constData(), later.data(), 0), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, LibcdioImageReplaced, testing::ValuesIn(kReplacements),
                         named_case::RowName());

TEST(LibcdioImageReplacedLink, ALinkPointedAtAnotherImageIsATakenOutDisc) {
  DiscImages images;
  QTemporaryDir links;
  const QString first = images.make(QStringLiteral("first"), {40, 40});
  // Both images have the same layout and stay untouched on disk, so the one thing that changes is
  // where the link leads.
  const QString second = images.make(QStringLiteral("second"), {40, 40});
  const QString linked = links.filePath(QStringLiteral("disc.cue"));
  link(first, linked);
  LibcdioDiscSource source(linked);
  ASSERT_TRUE(source.open().has_value());
  ASSERT_TRUE(source.present());

  // Removes the link and makes it anew under the same name, now leading to the second sheet.
  link(second, linked);

  EXPECT_FALSE(source.present());
}

// --- cue sheets that are partly wrong

struct FaultyCue {
  const char* name;
  const char* indexTimes[3];        // INDEX 01 of tracks 1, 2 and 3, over 30 frames of data
  std::vector<int32_t> starts;      // of the tracks that play
  std::vector<const char*> titles;  // of the tracks that play
  const char* fault;                // what the stderr line says
};

class LibcdioFaultyCueSheet : public testing::TestWithParam<FaultyCue> {};

TEST_P(LibcdioFaultyCueSheet, PlaysTheValidTracksAndSaysWhy) {
  DiscImages images;
  // Leaves a bin of 30 frames. The good sheet written with it has the same name as the faulty one
  // below and is overwritten by it.
  images.make(QStringLiteral("disc"), {10, 10, 10});
  QByteArray sheet = "FILE \"disc.bin\" BINARY\n";
  const char* titles[] = {"one", "two", "three"};
  for (int k = 0; k < 3; ++k) {
    // The literal 0 in front of the number keeps to two digits, which works for tracks 1 to 9.
    sheet += "  TRACK 0" + QByteArray::number(k + 1) + " AUDIO\n    TITLE \"" + titles[k] +
             "\"\n    INDEX 01 " + GetParam().indexTimes[k] + "\n";
  }
  const QString cue = images.write(QStringLiteral("disc.cue"), sheet);

  StderrCapture errors;
  LibcdioDiscSource source(cue);
  const auto toc = source.open();
  const std::vector<std::string> lines = linesOf(errors.text());

  ASSERT_TRUE(toc.has_value());
  EXPECT_EQ(startsOf(*toc), GetParam().starts);
  // The end of the disc comes from the data, so it stays at 30 whichever track is left out.
  EXPECT_EQ(toc->leadOutLsn(), 30);
  std::vector<QString> expectedTitles;
  for (const char* title : GetParam().titles) {
    expectedTitles.push_back(QString::fromLatin1(title));
  }
  // Comparing the whole list also shows whether titles move up with their tracks: when track 2 is
  // dropped, "three" must come second and not "two".
  EXPECT_EQ(toc->text().trackTitles, expectedTitles);
  // One fault must give one line, with the sheet's path and the reason both in it.
  ASSERT_EQ(lines.size(), 1U) << errors.text();
  EXPECT_NE(lines[0].find(cue.toStdString()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().fault), std::string::npos) << lines[0];
}

// In the first row tracks 2 and 3 both start at frame 10, so track 2 would last 0 frames and is
// dropped; track 3 plays from 10 to 30. In the second row track 3 starts at 10, before track 2 at
// 20, so track 3 is dropped and track 2 plays from 20 to 30.
const FaultyCue kFaultyCues[] = {
    {"ZeroLengthTrack",
     {"00:00:00", "00:00:10", "00:00:10"},
     {0, 10},
     {"one", "three"},
     "track 2 has no length"},
    {"IndexTimesOutOfOrder",
     {"00:00:00", "00:00:20", "00:00:10"},
     {0, 20},
     {"one", "two"},
     "track 3 starts before track 2"},
};

INSTANTIATE_TEST_SUITE_P(Faults, LibcdioFaultyCueSheet, testing::ValuesIn(kFaultyCues),
                         named_case::RowName());

TEST(LibcdioRefusedSheet, SaysOnOneLineWhichFileAndWhy) {
  DiscImages images;
  // Provides the bin, so that the unreadable INDEX time is the one reason to refuse the sheet.
  images.make(QStringLiteral("disc"), {10});
  const QString cue =
      images.write(QStringLiteral("disc.cue"),
                   "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 xx:yy\n");

  StderrCapture errors;
  LibcdioDiscSource source(cue);
  EXPECT_FALSE(source.open().has_value());
  const std::vector<std::string> lines = linesOf(errors.text());

  ASSERT_EQ(lines.size(), 1U) << errors.text();
  // Checks the start of the line, the program's name and the sheet's path, and leaves the wording
  // of the reason open.
  EXPECT_EQ(lines[0].rfind("sonavel: " + cue.toStdString() + ": ", 0), 0U) << lines[0];
}

// libcdio keeps no sector size for these tracks and divided a file's size by
// it, which ended the player with SIGFPE.
struct UnmeasuredTrack {
  const char* name;
  const char* sheet;
  const char* why;
};

class LibcdioTocSheetWithUnmeasuredTrack : public testing::TestWithParam<UnmeasuredTrack> {};

// The sheet is refused as a whole, even if other tracks in it could play.
TEST_P(LibcdioTocSheetWithUnmeasuredTrack, IsRefusedWithWhy) {
  DiscImages images;
  images.make(QStringLiteral("disc"), {10});
  const QString toc = images.write(QStringLiteral("odd.toc"), GetParam().sheet);

  StderrCapture errors;
  LibcdioDiscSource source(toc);
  EXPECT_FALSE(source.open().has_value());

  // Comparing the full list asks for exactly one line and for its exact wording.
  EXPECT_EQ(linesOf(errors.text()),
            std::vector<std::string>{"sonavel: " + toc.toStdString() + ": " + GetParam().why});
}

// The last row puts the track behind a valid audio track, so looking at the first track alone
// would not be enough. Its FILE line has a start but no length, so the length would have to come
// from the file's size.
const UnmeasuredTrack kUnmeasuredTracks[] = {
    {"TrackWithoutMode", "CD_DA\nTRACK\nDATAFILE \"disc.bin\" 00:00:00 00:00:00\n",
     "has a TRACK without its mode"},
    {"Mode2ToTheEndOfItsFile", "CD_ROM_XA\nTRACK MODE2\nDATAFILE \"disc.bin\" 00:00:00 00:00:00\n",
     "has a TRACK of mode MODE2, whose sectors libcdio cannot measure"},
    {"Mode2Form2AfterAnAudioTrack",
     "CD_ROM_XA\nTRACK AUDIO\nFILE \"disc.bin\" 00:00:00 00:00:05\n"
     "TRACK MODE2_FORM2\nFILE \"disc.bin\" 00:00:05\n",
     "has a TRACK of mode MODE2_FORM2, whose sectors libcdio cannot measure"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, LibcdioTocSheetWithUnmeasuredTrack,
                         testing::ValuesIn(kUnmeasuredTracks), named_case::RowName());

// Sheets whose tracks lie past the data of their files, as libcdio's test
// sheet of several tracks of one file does: each with one true line.
struct TracksPastTheirData {
  const char* name;
  const char* tracks;  // the sheet after CD_DA, over disc.bin of 10 frames
  const char* why;     // after the sheet's name; "disc.bin" stands for its path
};

class LibcdioTocSheetPastItsData : public testing::TestWithParam<TracksPastTheirData> {};

// The line must name the true cause, so its whole text is compared and not just its start.
TEST_P(LibcdioTocSheetPastItsData, IsRefusedInOneTrueLine) {
  DiscImages images;
  images.make(QStringLiteral("disc"), {10});
  const QString toc =
      images.write(QStringLiteral("odd.toc"),
                   QByteArray("CD_DA\nCATALOG \"0724385356926\"\n") + GetParam().tracks);

  StderrCapture errors;
  LibcdioDiscSource source(toc);
  EXPECT_FALSE(source.open().has_value());

  std::string why = GetParam().why;
  // The rows are written before the folder of the test exists, so the real path is put in here.
  // The 8 is the length of "disc.bin"; a reason without a file name is left as it is.
  const std::size_t bin = why.find("disc.bin");
  if (bin != std::string::npos) {
    why.replace(bin, 8, images.path(QStringLiteral("disc.bin")).toStdString());
  }
  EXPECT_EQ(linesOf(errors.text()),
            std::vector<std::string>{"sonavel: " + toc.toStdString() + ": " + why});
}

// In the first row 0:1:0 is one second, frame 75, in a file of 10 frames; all five tracks start
// there, yet one line about the first is enough. In the second row frame 10 is refused because the
// last frame is 9. In the third row the FILE lines start at frames 0, 0, 5 and 4, all inside the
// file, so the line speaks of the data's end instead.
const TracksPastTheirData kTracksPastTheirData[] = {
    {"EveryTrackStartsPastItsFile",
     "TRACK AUDIO\nISRC \"USEM39600078\"\nCOPY\nFILE \"disc.bin\" 0:1:0\nSTART 0:0:30\n"
     "TRACK AUDIO\nNO COPY\nFILE \"disc.bin\" 0:1:0\nSTART 0:0:20\n"
     "TRACK AUDIO\nCOPY\nFILE \"disc.bin\" 0:1:0\nSTART 0:0:15\n"
     "TRACK AUDIO\nNO COPY\nSTART 0:0:0\nFILE \"disc.bin\" 0:1:0\n"
     "TRACK AUDIO\nFILE \"disc.bin\" 0:1:0\nSTART 0:0:21\n",
     "track 1 starts at frame 75 of disc.bin, which holds 10 frames"},
    {"ALaterTrackStartsAtItsFilesEnd",
     "TRACK AUDIO\nFILE \"disc.bin\" 0 0:0:5\nTRACK AUDIO\nFILE \"disc.bin\" 0:0:10\n",
     "track 2 starts at frame 10 of disc.bin, which holds 10 frames"},
    {"TrackOutOfPlaceAndDataEndingEarly",
     "TRACK AUDIO\nFILE \"disc.bin\" 0:0:0 0:0:5\nSTART 0:0:4\n"
     "TRACK AUDIO\nFILE \"disc.bin\" 0:0:0 0:0:5\nSTART 0:0:9\n"
     "TRACK AUDIO\nFILE \"disc.bin\" 0:0:5\n"
     "TRACK AUDIO\nFILE \"disc.bin\" 0:0:4\nSTART 0:0:9\n",
     "its data ends before its last track does"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, LibcdioTocSheetPastItsData,
                         testing::ValuesIn(kTracksPastTheirData), named_case::RowName());

// --- cdrdao's DATAFILE keyword for an audio track

struct DataFileSheet {
  const char* name;
  const char* tracks;  // the sheet after CD_DA, over disc.bin of tracks of 10 and 20 frames
  std::vector<int32_t> starts;
};

class LibcdioTocSheetWithDataFile : public testing::TestWithParam<DataFileSheet> {};

// Opens two sheets over the same bin, one with FILE lines and one with DATAFILE lines, and uses
// the first as the measure for the audio of the second.
TEST_P(LibcdioTocSheetWithDataFile, PlaysAsItsFileSheetDoes) {
  DiscImages images;
  const QString fileSheet = images.make(QStringLiteral("disc"), {10, 20}, 0, QStringLiteral("toc"));
  const QString dataFileSheet =
      images.write(QStringLiteral("datafile.toc"), QByteArray("CD_DA\n") + GetParam().tracks);
  LibcdioDiscSource withFile(fileSheet);
  LibcdioDiscSource withDataFile(dataFileSheet);

  const auto expected = withFile.open();
  const auto toc = withDataFile.open();

  ASSERT_TRUE(expected.has_value());
  ASSERT_TRUE(toc.has_value());
  EXPECT_EQ(startsOf(*toc), GetParam().starts);
  EXPECT_EQ(toc->leadOutLsn(), 30);
  // Goes by the tracks of the DATAFILE sheet, since one row makes a single track of the whole file
  // while the FILE sheet has two.
  for (int32_t k = 1; k <= toc->trackCount(); ++k) {
    EXPECT_TRUE(toc->track(k).audio) << "track " << k;
    std::array<std::byte, DiscSource::kSectorBytes> sector{};
    std::array<std::byte, DiscSource::kSectorBytes> expectedSector{};
    // Both sources read at the same frame of the disc. Starts that look right in the table of
    // contents could still lead to the wrong place in the bin, and comparing the sectors shows
    // that.
    ASSERT_TRUE(withDataFile.readAudioSectors(toc->track(k).startLsn, sector)) << "track " << k;
    ASSERT_TRUE(withFile.readAudioSectors(toc->track(k).startLsn, expectedSector));
    EXPECT_EQ(sector, expectedSector) << "track " << k;
  }
}

// A number after # is an offset in bytes: 23520 / 2352 = 10, the frame where the second track
// starts. A single time after the file name is a length, two times are a start and a length, and
// without a length the track runs to the end of the file.
const DataFileSheet kDataFileSheets[] = {
    {"OffsetsAndLengths",
     "TRACK AUDIO\nDATAFILE \"disc.bin\" 00:00:10\n"
     "TRACK AUDIO\nDATAFILE \"disc.bin\" #23520 00:00:20\n",
     {0, 10}},
    {"LastTrackToTheEndOfItsFile",
     "TRACK AUDIO\nDATAFILE \"disc.bin\" #0 00:00:10\n"
     "TRACK AUDIO\nDATAFILE \"disc.bin\" #23520\n",
     {0, 10}},
    {"OneTrackOfTheWholeFile", "TRACK AUDIO\nDATAFILE \"disc.bin\"\n", {0}},
    {"StartAndLengthAsAFileLineHasThem",
     "TRACK AUDIO\nDATAFILE \"disc.bin\" 00:00:00 00:00:10\n"
     "TRACK AUDIO\nDATAFILE \"disc.bin\" 00:00:10 00:00:20\n",
     {0, 10}},
};

INSTANTIATE_TEST_SUITE_P(Sheets, LibcdioTocSheetWithDataFile, testing::ValuesIn(kDataFileSheets),
                         named_case::RowName());

}  // namespace

// --- the copy of a .toc that libcdio reads

// Sets the variables for as long as it lives, then puts back what was there.
class TemporaryFolderVariables {
 public:
  // The initialisers save the old values before the body overwrites them. An empty argument means
  // that the variable is to be unset.
  TemporaryFolderVariables(const QByteArray& runtime, const QByteArray& temporary)
      : runtime_(qgetenv("XDG_RUNTIME_DIR")),
        temporary_(qgetenv("TMPDIR")),
        hadRuntime_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
        hadTemporary_(qEnvironmentVariableIsSet("TMPDIR")) {
    set("XDG_RUNTIME_DIR", runtime);
    set("TMPDIR", temporary);
  }
  // Runs on each way out of the test, including a failed assertion, so later tests see the folders
  // they would have seen without this one.
  ~TemporaryFolderVariables() {
    set("XDG_RUNTIME_DIR", hadRuntime_ ? runtime_ : QByteArray());
    set("TMPDIR", hadTemporary_ ? temporary_ : QByteArray());
  }
  // A copy would put the old values back a second time, possibly while the original is still in
  // use.
  TemporaryFolderVariables(const TemporaryFolderVariables&) = delete;
  TemporaryFolderVariables& operator=(const TemporaryFolderVariables&) = delete;

 private:
  // An empty value stands for "not set" and removes the variable.
  static void set(const char* name, const QByteArray& value) {
    if (value.isEmpty()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  QByteArray runtime_, temporary_;
  // Tell a variable that was not there from one with a value, so that the destructor knows which
  // to remove.
  bool hadRuntime_, hadTemporary_;
};

// Returns bare names, with hidden files included, and an empty list for a folder that does not
// exist. The sheets of the tests, such as disc.toc, do not match the pattern.
QStringList TocCopiesIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("sonavel-*.toc")}, QDir::Files | QDir::Hidden);
}

struct TocCopyFolders {
  const char* name;
  bool runtimeSet;        // XDG_RUNTIME_DIR names a folder of the test's
  bool temporarySet;      // TMPDIR names a folder of the test's
  // Has an effect only together with temporarySet, since otherwise TMPDIR is unset anyway.
  bool temporaryMissing;  // ... one that is not there
};

class LibcdioTocCopy : public testing::TestWithParam<TocCopyFolders> {};

// Once the disc is open nothing of the copy is left anywhere, so that a
// player ended by SIGKILL leaves nothing behind either.
TEST_P(LibcdioTocCopy, IsGoneOnceTheDiscIsOpen) {
  DiscImages images;
  const QString toc = images.make(QStringLiteral("disc"), {10, 20}, 0, QStringLiteral("toc"));
  QTemporaryDir runtime;
  QTemporaryDir temporary;
  // The folder "gone" is never created, so TMPDIR then names a place where nothing can be written.
  const QString temporaryFolder =
      GetParam().temporaryMissing ? temporary.filePath(QStringLiteral("gone")) : temporary.path();
  // Comes after the image and the two temporary folders are made, because Qt looks at TMPDIR when
  // it chooses where a QTemporaryDir goes.
  const TemporaryFolderVariables variables(
      GetParam().runtimeSet ? QFile::encodeName(runtime.path()) : QByteArray(),
      GetParam().temporarySet ? QFile::encodeName(temporaryFolder) : QByteArray());

  StderrCapture errors;
  LibcdioDiscSource source(toc);
  const auto opened = source.open();

  ASSERT_TRUE(opened.has_value()) << errors.text();
  EXPECT_EQ(opened->trackCount(), 2);
  std::vector<std::byte> sector(LibcdioDiscSource::kSectorBytes);
  // Reading from the second track shows that the open disc does not depend on a copy still being
  // there under a name.
  EXPECT_TRUE(source.readAudioSectors(opened->track(2).startLsn, sector));
  // Falling back to another folder is no fault the user has to hear of, so nothing is written even
  // when TMPDIR is missing.
  EXPECT_EQ(errors.text(), "");
  // Looks in the two folders of the test and also in / and /tmp, where a copy could land when
  // neither variable helps. The source is still open at this point, so its destructor cannot have
  // done the tidying.
  for (const QString& folder :
       {runtime.path(), temporary.path(), QStringLiteral("/"), QStringLiteral("/tmp")}) {
    EXPECT_EQ(TocCopiesIn(folder), QStringList()) << folder.toStdString();
  }
}

const TocCopyFolders kTocCopyFolders[] = {
    {"InTheRuntimeFolder", true, true, false},
    {"InTheTemporaryFolder", false, true, false},
    {"WithTheTemporaryFolderMissing", false, true, true},
    {"WithNeitherVariable", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Folders, LibcdioTocCopy, testing::ValuesIn(kTocCopyFolders),
                         named_case::RowName());

TEST(LibcdioTocCopyUnwritable, SaysOnOneLineWhyTheDiscCannotBeOpened) {
  DiscImages images;
  const QString toc = images.make(QStringLiteral("disc"), {10}, 0, QStringLiteral("toc"));
  QTemporaryDir temporary;
  // With XDG_RUNTIME_DIR unset, TMPDIR is the one folder of the two that is named, and the message
  // must name it too.
  const TemporaryFolderVariables variables(QByteArray(), QFile::encodeName(temporary.path()));
  // Declared after the temporary folder and so destroyed before it, which ends the write ban
  // before the folder is deleted.
  const support::ReadOnlyFolder readOnly(temporary.path());
  // If the ban did not take hold, open() could write its copy and the test would fail for a
  // misleading reason.
  ASSERT_TRUE(readOnly.holds());

  StderrCapture errors;
  LibcdioDiscSource source(toc);
  EXPECT_FALSE(source.open().has_value());

  const std::vector<std::string> lines = linesOf(errors.text());
  ASSERT_EQ(lines.size(), 1U) << errors.text();
  // Compares up to the colon after the folder; the system's reason that follows may be worded
  // differently from one machine to another.
  EXPECT_EQ(lines[0].rfind("sonavel: " + toc.toStdString() +
                               ": cannot write the copy of it that "
                               "libcdio reads in " +
                               temporary.path().toStdString() + ": ",
                           0),
            0U)
      << lines[0];
}

// A file that reads as no disc at all: one line of the program's own saying
// which file and why; libcdio's own words only with SONAVEL_DEBUG set.
TEST(LibcdioUnreadableImage, SaysOnOneLineWhyWithoutLibcdiosWords) {
  // This file exists and can be opened, but reading at its start fails, because nothing is mapped
  // at address 0 of the process.
  const QString image = QStringLiteral("/proc/self/mem");
  StderrCapture errors;
  LibcdioDiscSource source(image);
  EXPECT_FALSE(source.open().has_value());

  const std::vector<std::string> lines = linesOf(errors.text());
  ASSERT_EQ(lines.size(), 1U) << errors.text();
  EXPECT_EQ(lines[0].rfind("sonavel: " + image.toStdString() + ": ", 0), 0U) << lines[0];
}

// A sparse image of 4 GiB: libcdio reads only its first 2 GiB, so the disc
// plays up to there, and the line says so rather than that the data ends.
TEST(LibcdioImagePastTwoGibibytes, PlaysUpToWhatLibcdioReadsAndSaysSo) {
  DiscImages images;
  QFile bin(images.path(QStringLiteral("big.bin")));
  ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
  // Sets the length without writing data, so on a file system with sparse files it takes up hardly
  // any space. The product is 2^32, too large for an int, hence the qint64 in front.
  ASSERT_TRUE(bin.resize(qint64{4} * 1024 * 1024 * 1024));
  bin.close();
  const QString cue =
      images.write(QStringLiteral("big.cue"),
                   "FILE \"big.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 01 60:00:00\n");

  StderrCapture errors;
  LibcdioDiscSource source(cue);
  const auto toc = source.open();

  ASSERT_TRUE(toc.has_value()) << errors.text();
  // Track 2 starts at 60 minutes: 60 * 60 * 75 = 270000 frames, about 635 million bytes in and
  // well inside the first 2 GiB.
  EXPECT_EQ(startsOf(*toc), (std::vector<int32_t>{0, 60 * 60 * 75}));
  // The lead-out is the limit of what can be read and not the end of the file, so the second track
  // is cut short there.
  EXPECT_EQ(toc->leadOutLsn(), LibcdioDiscSource::kFramesLibcdioReads);
  std::vector<std::byte> sector(LibcdioDiscSource::kSectorBytes);
  // The last frame before the lead-out must still be readable, which catches a limit that is one
  // frame too high.
  EXPECT_TRUE(source.readAudioSectors(toc->leadOutLsn() - 1, sector));
  // 2 GiB hold 913045 whole sectors of 2352 bytes. At 75 a second that is 12173.9 seconds, or 202
  // minutes and 53.9 seconds, which the line gives as 202:54.
  EXPECT_EQ(linesOf(errors.text()),
            std::vector<std::string>{"sonavel: " + cue.toStdString() +
                                     ": its data runs past the first 2 GiB of its file, more than "
                                     "libcdio can read; it plays up to 202:54"});
}
