// SPDX-License-Identifier: GPL-3.0-or-later
// The playback monitor: Timer3's handler publishes the current track, notices a
// disc that has gone, and moves the device on at each track's end, from the
// last track back to track 1.

#include "app/program_state.h"
#include "app/tray.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/command_words.h"
#include "cdaudio/navigation/track_navigation.h"
#include "common/number_text.h"
#include "platform/process/desktop_player_control.h"

void tray::Timer3_Timer() {
  // Publish the current track for the panel. Only a change is written: each
  // write is announced to screen readers, ten times a second otherwise.
  const QString trackText = NumberText(MMControl1.Track());
  if (track.text() != trackText) {
    track.setText(trackText);
  }
  FollowOnlineLookup();
  FollowLockedCatalogue();
  UpdateIconTip();
  FollowSoundServer();
  // The desktop's player widgets hear of what changed.
  if (desktopControl_ != nullptr) {
    desktopControl_->playbackTicked();
  }

  // A disc that has gone brings up the notice; the tick goes on.
  if (MMControl1.Length() == 0) {
    ShowNoDiscNotice();
  }

  // Has the track ended? Only the position counts, never whether the device plays.
  const auto current = static_cast<int16_t>(MMControl1.Track());
  const int32_t length = MMControl1.TrackLength();
  const int32_t elapsed = TrackElapsed(MMControl1, services_.state.trackLengths, current);
  if (elapsed < length) {
    return;
  }

  // It has: on to the next track, or from the last back to track 1.
  if (MMControl1.Track() == MMControl1.Tracks()) {
    PlayTrack(MMControl1, 1, services_.state.walkFailures);
  } else {
    MMControl1.setCommand(CommandWord::kNext);
  }
}
