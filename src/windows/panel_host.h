#pragma once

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
};
