// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cdaudio/navigation/track_lengths.h"
#include "cdaudio/navigation/walk_failure_report.h"

// Program-wide state that several windows share. main creates the one instance
// and hands it on by reference.
struct ProgramState {
  // Lengths of the disc's tracks, filled by the disc scan.
  TrackLengths trackLengths;
  // Set by the editor's opening action and never cleared; while false the disc
  // scan creates the track-menu items.
  bool MenuBuilt = false;
  // Whether the track walks' last failure has been told already.
  WalkFailureReport walkFailures;
};
