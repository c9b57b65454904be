// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

#include "cdaudio/disc/cue_sheet.h"
#include "cdaudio/disc/cue_sheet_text.h"

// Reads a cue sheet with libcue: its tracks, their modes and index times. The
// files, PREGAP, POSTGAP and the CD-TEXT come from the sheet's text itself
// (see CueSheetText).
//
// libcue reports a line it cannot parse on stderr itself: CueSheetText gives
// it none.
class LibcueSheetReader {
 public:
  // nullopt, with `fault` set to why in a few words, for a sheet libcue cannot
  // parse, one without tracks or of more than 99, or one whose INDEX 01 of a
  // track comes before any FILE.
  static std::optional<CueSheet> read(const CueSheetText& text, QString* fault);
};
