// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class CdAudioDevice;
class DiscCatalogue;
class MessageBox;
class ScreenMetrics;
class WalkFailureReport;
class info;

// What the CD information editor needs of the program around it: the device,
// the catalogue it writes, the screen it centres on, a message box for a
// failed save under the program's title, and two actions. The program's main
// window provides it; tests hand in a stand-in.
class EditorHost {
 public:
  virtual ~EditorHost() = default;

  virtual CdAudioDevice& device() = 0;
  // Says once when the device cannot be walked to a track.
  virtual WalkFailureReport& walkFailures() = 0;
  virtual DiscCatalogue& catalogue() = 0;
  virtual const ScreenMetrics& screen() const = 0;
  virtual MessageBox& messageBox() = 0;
  virtual QString programTitle() const = 0;

  // Runs the disc scan again, so that the track menu shows what was saved.
  virtual void rescanDisc() = 0;
  // Unloads `editor` if it is the one loaded (one already unloaded may still
  // be waiting for its deletion): hides it at once and deletes it once control
  // is back in the event loop, so the editor may ask from inside its own handler.
  virtual void unloadEditor(const info& editor) = 0;
};
