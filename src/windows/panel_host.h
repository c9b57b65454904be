// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QString>

class CdAudioDevice;
class DiscCatalogue;
class ScreenMetrics;
class TrackLengths;
class VolumeControl;

// What the mini player panel needs of the program around it: the device, the
// disc's id and the current track as the main window keeps them, the names,
// the track lengths the scan stored, the screen and the mixer, and two
// actions. The program's main window provides it; tests hand in a stand-in.
class PanelHost {
 public:
  virtual ~PanelHost() = default;

  virtual CdAudioDevice& device() = 0;
  // The DiscId of the disc in the drive, as start-up wrote it.
  virtual QString discIdText() const = 0;
  // The current track number text, as the playback monitor last wrote it.
  virtual QString currentTrackText() const = 0;
  virtual const DiscCatalogue& catalogue() = 0;
  virtual const TrackLengths& trackLengths() const = 0;
  virtual const ScreenMetrics& screen() const = 0;
  virtual VolumeControl& volumeControl() = 0;

  // The cd config action: stops the device and shows the CD information editor.
  virtual void openInfoEditor() = 0;
  // Unloads the panel: hides it at once and deletes it once control is back
  // in the event loop, so the panel may ask from inside its own handler.
  virtual void unloadPanel() = 0;
  // Shows the panel with the keyboard focus in it: the desktop's way in for a
  // user without a mouse (MPRIS Raise, bound to a key).
  virtual void showPanel() = 0;
  // Pops up the track menu with its top-left corner at `globalPosition`, for
  // the keyboard; returns once it is closed.
  virtual void popUpTrackMenu(const QPoint& globalPosition) = 0;
};
