// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

// What a cue sheet says, in the sheet's own terms: the files it names and,
// for each track, where in which file its indexes lie and the silence the
// sheet adds around it. Times are frames of 1/75 s; texts are the sheet's
// bytes, in whatever encoding it was written.
struct CueSheet {
  struct File {
    QByteArray name;  // as the sheet gives it: relative to its folder, or absolute
    QByteArray type;  // the type word in capitals: BINARY, MOTOROLA, WAVE, AIFF, FLAC...
  };
  struct Place {
    int file = 0;  // index into files
    int32_t frame = 0;
  };
  struct Track {
    int number = 0;  // as the sheet numbers it
    bool audio = true;
    bool preEmphasis = false;     // FLAGS PRE
    int32_t sectorBytes = 2352;   // of a data track's sectors in a BINARY file
    std::optional<Place> index0;  // the pregap held in a file
    Place index1;                 // where the track starts
    int32_t pregapFrames = 0;     // PREGAP: silence before INDEX 01, in no file
    int32_t postgapFrames = 0;    // POSTGAP: silence after the track, in no file
    QByteArray title;
  };

  std::vector<File> files;
  std::vector<Track> tracks;
  QByteArray title;
  QByteArray performer;
};
