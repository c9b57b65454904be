// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class CdAudioDevice;
class DiscCatalogue;
class TrackLengths;
class WalkFailureReport;

// What the desktop's player needs of the program around it, and no more: the
// device to read and command, the disc's id and the current track as the main
// window keeps them, the catalogue its names come from, the track lengths the
// scan stored, whether a scan is about to undo every command, the report of
// walks that give up, and the way in to the panel.
// The program's main window provides it; tests hand in a stand-in.
class MprisPlayerHost {
 public:
  virtual ~MprisPlayerHost() = default;

  virtual CdAudioDevice& device() = 0;
  // The DiscId of the disc in the drive, as start-up wrote it.
  virtual QString discIdText() const = 0;
  // The current track number text, as the playback monitor last wrote it.
  virtual QString currentTrackText() const = 0;
  virtual const DiscCatalogue& catalogue() = 0;
  virtual const TrackLengths& trackLengths() const = 0;
  // A scan is due or under way: it stops the sound, steps through every track
  // and plays track 1, so that a command given now would be undone.
  virtual bool tracksBeingMeasured() const = 0;
  // Where a walk round the disc tells that it gave up.
  virtual WalkFailureReport& walkFailures() = 0;
  // Shows the panel with the keyboard focus in it (MPRIS Raise).
  virtual void showPanel() = 0;
};
