// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

#include "cdaudio/disc/cue_sheet.h"
#include "cdaudio/disc/disc_toc.h"

// Where a cue sheet's tracks lie on the disc it describes, as a drive would
// give them for the disc burnt from it: the sheet's files one after another
// in the sheet's order, with the silence of each PREGAP put in before its
// track's INDEX 01 and that of each POSTGAP after its track. A track starts at
// its INDEX 01; a pregap held in a file (INDEX 00) is the end of the track
// before, wherever the file boundary lies. Frame 0 is the first file's start,
// as it is for libcdio reading the same disc as one .bin.
class CueDiscLayout {
 public:
  // A stretch of the disc: frames of one file from a frame on, or silence.
  struct Piece {
    int32_t startLsn = 0;
    int32_t frames = 0;
    int file = -1;  // index into the sheet's files; -1 for silence
    int64_t fileFrame = 0;

    bool operator==(const Piece&) const = default;
  };

  // `fileFrames` holds each file's length in frames. The layout, or why the
  // sheet cannot be a disc, in a few words.
  static std::variant<CueDiscLayout, QString> of(const CueSheet& sheet,
                                                 const std::vector<int64_t>& fileFrames);

  const std::vector<DiscToc::Track>& tracks() const { return tracks_; }
  int32_t leadOutLsn() const { return leadOutLsn_; }
  // The whole disc, in order, without gaps.
  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  CueDiscLayout() = default;

  std::vector<DiscToc::Track> tracks_;
  int32_t leadOutLsn_ = 0;
  std::vector<Piece> pieces_;
};
