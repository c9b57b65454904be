// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor's tick tells the sound server and takes from it: the name
// of the track for the mixer, and the pause for a phone call.

#include "app/tray.h"
#include "catalogue/disc_names.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/command_words.h"

void tray::FollowSoundServer() {
  // The name the track menu shows; read only when the track changes or the
  // menu is built again.
  const QString current = track.text();
  if (current != soundNamedTrack_ && MMControl1.Length() != 0) {
    soundNamedTrack_ = current;
    MMControl1.setSoundName(
        DiscNames(services_.catalogue, i_id.text(), MMControl1.CdText()).track(current));
  }

  // The pause is the panel's stop, which keeps the position: to the monitor
  // it is a track stopped inside, left where it is.
  if (pausedForServer_ && MMControl1.Mode() == CdAudioDevice::kModePlaying) {
    pausedForServer_ = false;  // played on by the user meanwhile
  }
  switch (MMControl1.TakeSoundRequest()) {
    case CdAudioDevice::SoundRequest::Pause:
      if (MMControl1.Mode() == CdAudioDevice::kModePlaying) {
        MMControl1.setCommand(CommandWord::kStop);
        pausedForServer_ = true;
      }
      break;
    case CdAudioDevice::SoundRequest::Resume:
      if (pausedForServer_) {
        pausedForServer_ = false;
        MMControl1.setCommand(CommandWord::kPlay);
      }
      break;
    case CdAudioDevice::SoundRequest::None:
      break;
  }
}
