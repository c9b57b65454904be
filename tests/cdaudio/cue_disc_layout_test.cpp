// SPDX-License-Identifier: GPL-3.0-or-later
// Where a cue sheet's tracks lie on its disc: its files one after another,
// silence for PREGAP and POSTGAP, a pregap held in a file left to the track
// before, wherever the files are cut.

#include "cdaudio/disc/cue_disc_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;
using Place = CueSheet::Place;

// A Place reads {file, frame in the file}, so {1, 0} is the first frame of the second file.
// Leaving out `index0` means the track has no INDEX 00. The track number keeps its default, so a
// test that expects a message naming the track has to set it.
CueSheet::Track track(Place index1, int32_t pregap = 0, int32_t postgap = 0,
                      std::optional<Place> index0 = std::nullopt) {
  CueSheet::Track made;
  made.index1 = index1;
  made.index0 = index0;
  made.pregapFrames = pregap;
  made.postgapFrames = postgap;
  return made;
}

struct LayoutCase {
  const char* name;
  // One length per file: the test makes as many FILE entries as there are lengths here, and the
  // places in `tracks` must point within them.
  std::vector<int64_t> fileFrames;
  std::vector<CueSheet::Track> tracks;
  // Where each track's INDEX 01 falls on the disc, not its pregap: in HiddenTrackBeforeIndex01 the
  // audio is laid from 0 but the track starts at 150.
  std::vector<int32_t> starts;
  // In each row this equals the sum of the pieces' frames, silence included.
  int32_t leadOut;
  // Each piece as {first frame, frames, file or -1 for silence, frame in the file}.
  std::vector<CueDiscLayout::Piece> pieces;
};

}  // namespace

// Found by gtest beside the type.
void PrintTo(const CueDiscLayout::Piece& piece, std::ostream* out) {
  *out << "{" << piece.startLsn << ", " << piece.frames << ", file " << piece.file << " at "
       << piece.fileFrame << "}";
}

namespace {

class CueDiscLayoutTable : public testing::TestWithParam<LayoutCase> {};

TEST_P(CueDiscLayoutTable, LaysTheTracksAsADriveGivesThem) {
  const LayoutCase& row = GetParam();
  CueSheet sheet;
  for (std::size_t f = 0; f < row.fileFrames.size(); ++f) {
    sheet.files.push_back({"f" + QByteArray::number(static_cast<qulonglong>(f)), "WAVE"});
  }
  sheet.tracks = row.tracks;
  const auto laid = CueDiscLayout::of(sheet, row.fileFrames);
  // The message after << is evaluated only on failure, so taking the QString does not throw when a
  // layout came back. The ASSERT also ends the test before the next line could throw on a refusal.
  ASSERT_TRUE(std::holds_alternative<CueDiscLayout>(laid)) << std::get<QString>(laid).toStdString();
  const auto& layout = std::get<CueDiscLayout>(laid);
  std::vector<int32_t> starts;
  for (const DiscToc::Track& t : layout.tracks()) {
    starts.push_back(t.startLsn);
  }
  EXPECT_EQ(starts, row.starts);
  EXPECT_EQ(layout.leadOutLsn(), row.leadOut);
  EXPECT_EQ(layout.pieces(), row.pieces);
}

// In PregapAndPostgapAsSilence the first file fills 0 to 99, the postgap 100 to 104 and the pregap
// 105 to 111, so track 2 starts at 112 and the disc ends at 112 + 80 = 192. In the last row the
// single file is cut at INDEX 00, frame 50, to let 4 frames of silence in; its rest begins at 54,
// so INDEX 01 at file frame 60 lands on 54 + 10 = 64.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CueDiscLayoutTable,
    testing::Values(
        LayoutCase{
            "OneFile", {300}, {track({0, 0}), track({0, 100})}, {0, 100}, 300, {{0, 300, 0, 0}}},
        LayoutCase{
            "HiddenTrackBeforeIndex01", {300}, {track({0, 150})}, {150}, 300, {{0, 300, 0, 0}}},
        LayoutCase{"PregapInTheFileBefore",
                   {100, 80},
                   {track({0, 0}), track({1, 0}, 0, 0, Place{0, 70})},
                   {0, 100},
                   180,
                   {{0, 100, 0, 0}, {100, 80, 1, 0}}},
        LayoutCase{"PregapAndPostgapAsSilence",
                   {100, 80},
                   {track({0, 0}, 0, 5), track({1, 0}, 7)},
                   {0, 112},
                   192,
                   {{0, 100, 0, 0}, {100, 5, -1, 0}, {105, 7, -1, 0}, {112, 80, 1, 0}}},
        LayoutCase{"PostgapOfTheLastTrackEndsTheDisc",
                   {100},
                   {track({0, 0}, 0, 10)},
                   {0},
                   110,
                   {{0, 100, 0, 0}, {100, 10, -1, 0}}},
        LayoutCase{"PostgapBeforeTheNextTracksPregapInAFile",
                   {100},
                   {track({0, 0}, 0, 4), track({0, 60}, 0, 0, Place{0, 50})},
                   {0, 64},
                   104,
                   {{0, 50, 0, 0}, {50, 4, -1, 0}, {54, 50, 0, 50}}}),
    named_case::RowName());

TEST(CueDiscLayoutTest, RefusesATrackPastTheEndOfItsFile) {
  CueSheet sheet;
  sheet.files = {{"one.wav", "WAVE"}, {"two.wav", "WAVE"}};
  // The second file has 80 frames, numbered 0 to 79, so INDEX 01 at 81 lies outside it.
  sheet.tracks = {track({0, 0}), track({1, 81})};
  // The refusal names the track by this number, not by its position in the vector.
  sheet.tracks[1].number = 2;
  const auto laid = CueDiscLayout::of(sheet, {100, 80});
  ASSERT_TRUE(std::holds_alternative<QString>(laid));
  EXPECT_EQ(std::get<QString>(laid), QStringLiteral("track 2 starts past the end of two.wav"));
}

}  // namespace
