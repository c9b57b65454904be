// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "cdaudio/disc/cue_sheet.h"

// A cue sheet's text as rippers write it, made into the form libcue reads:
// a UTF-8 byte-order mark dropped, CR, LF and CRLF line ends all made LF,
// keywords and the words after them in capitals. Names and titles are left
// byte for byte.
//
// libcue writes what it cannot parse to stderr itself, a line for each fault
// (and one for each character it does not know), beside the one line this
// program says. So libcue is given only the lines it needs, TRACK, INDEX,
// FLAGS, PREGAP and POSTGAP, each checked here against its grammar, and one
// FILE line: a sheet it could not parse is refused here, with the line.
//
// libcue gives each track the file that was current at its TRACK line, which
// is wrong for a track whose INDEX 00 lies at the end of the previous file and
// whose INDEX 01 starts the next one (the usual multi-file rip); so the file
// that each INDEX line follows is noted here, in the order of the lines.
//
// CD-TEXT (TITLE, PERFORMER) is taken here too: libcue's cdtext_get() has the
// name of a function of libcdio's, and in a process holding both libraries a
// call reaches libcdio's. So are PREGAP and POSTGAP (below).
struct CueSheetText {
  struct Index {
    int track = 0;   // the TRACK it belongs to, counting from 1 in the sheet's order
    int number = 0;  // 0 for INDEX 00, 1 for INDEX 01...
    int file = -1;   // the FILE line it follows, counting from 0; -1 before any
  };

  QByteArray forLibcue;
  // Of each FILE line, its name as written (libcue would take a backslash
  // in a Windows folder name for an escape) and its type in capitals.
  std::vector<CueSheet::File> files;
  int trackCount = 0;
  std::vector<int> trackNumbers;  // as each TRACK line numbers it; 0 for none
  std::vector<Index> indexes;
  QByteArray title;                     // the disc's, before the first TRACK
  QByteArray performer;                 // the disc's
  std::vector<QByteArray> trackTitles;  // of each TRACK, in order; empty for none
  // PREGAP and POSTGAP of each TRACK, in frames: libcue gives the distance
  // from INDEX 00 to INDEX 01 as the pregap, mixing what a file holds with
  // silence in none.
  std::vector<int32_t> pregapFrames;
  std::vector<int32_t> postgapFrames;

  // nullopt, with `fault` set to why in a few words, for a text that cannot
  // be a sheet (a name holding a quote, a NUL byte, a TRACK or INDEX line
  // libcue would not read, a TRACK without INDEX, none or more than 99).
  static std::optional<CueSheetText> of(const QByteArray& text, QString* fault);
};
