// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's own controls of the player: media keys, the lock screen, the
// desktop's player widgets. The main window tells it when there is something
// to control and when the program ends; how the desktop is reached is its own
// business.
class DesktopPlayerControl {
 public:
  virtual ~DesktopPlayerControl() = default;

  // Start-up found a disc: from now on the desktop may control the player.
  virtual void discFound() = 0;
  // The playback monitor's tick: the moment to tell the desktop what changed.
  virtual void playbackTicked() = 0;
  // The disc's names may read otherwise: a scan has run (also the one after
  // the editor's Save).
  virtual void namesChanged() = 0;
  // The program ends: the desktop must no longer see the player. Runs no
  // event handler, so that the end stays immediate.
  virtual void programEnding() = 0;
};
