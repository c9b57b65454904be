// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <set>

// The tracks of a Nero image (.nrg) recorded with pre-emphasis, by their
// numbers: libcdio does not tell them. A Nero image keeps its cue points in a
// CUEX chunk (or CUES, in the older layout) among the chunks at its end; each
// point has the control and ADR byte of the disc's Q sub-channel, the control
// bits in its high nibble, bit 0 of which is pre-emphasis. The track's index 1
// point counts. Empty for a file that is no such image.
struct NeroTrackFlags {
  static std::set<int> preEmphasised(const QString& path);
};
