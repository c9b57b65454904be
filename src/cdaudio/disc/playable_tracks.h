// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "cdaudio/disc/disc_toc.h"

// The tracks of an image that can be played, out of those its sheet gives.
//
// libcdio gives a sheet's tracks as the sheet has them, a track that starts
// where the next one does or before the one before it among them. Each such
// track is left out, so that the others still make a disc: of two tracks that
// start at the same frame the first has no length; a track that starts before
// the track kept before it, before the disc's first frame or at its lead-out
// is out of its place.
struct PlayableTracks {
  struct Numbered {
    int32_t number = 0;  // as the sheet numbers it
    DiscToc::Track track;
  };

  std::vector<Numbered> tracks;  // in the order they play
  QStringList faults;            // one for each track left out, in a few words

  static PlayableTracks of(const std::vector<Numbered>& sheetTracks, int32_t leadOutLsn);
};
