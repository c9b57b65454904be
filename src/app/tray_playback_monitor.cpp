// The playback monitor: Timer3's handler publishes the current track, notices a
// disc that has gone, and moves the device on at each track's end, from the
// last track back to track 1.

#include "app/number_text.h"
#include "app/program_state.h"
#include "app/tray.h"
#include "cdaudio/cd_audio_device.h"
#include "cdaudio/track_navigation.h"

void tray::Timer3_Timer() {
  // 1.
  track.setText(NumberText(MMControl1.Track()));

  // 2.
  if (MMControl1.Length() == 0) {
    ShowNoDiscNotice();
  }

  // 3. Only the position counts, never whether the device plays.
  const auto current = static_cast<int16_t>(MMControl1.Track());
  const int32_t length = MMControl1.TrackLength();
  const int32_t elapsed = TrackElapsed(MMControl1, services_.state.trackLengths, current);
  if (elapsed < length) {
    return;
  }

  // 4. The track has ended.
  if (MMControl1.Track() == MMControl1.Tracks()) {
    PlayTrack(MMControl1, 1);
  } else {
    MMControl1.setCommand(QStringLiteral("next"));
  }
}
