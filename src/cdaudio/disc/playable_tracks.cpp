// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/playable_tracks.h"

namespace {

QString track(int32_t number) {
  return QStringLiteral("track %1").arg(number);
}

}  // namespace

PlayableTracks PlayableTracks::of(const std::vector<Numbered>& sheetTracks, int32_t leadOutLsn) {
  PlayableTracks playable;
  for (const Numbered& numbered : sheetTracks) {
    const int32_t start = numbered.track.startLsn;
    if (start < 0) {
      playable.faults.push_back(track(numbered.number) +
                                QStringLiteral(" starts before the disc does"));
      continue;
    }
    if (start >= leadOutLsn) {
      playable.faults.push_back(track(numbered.number) +
                                (start == leadOutLsn
                                     ? QStringLiteral(" has no length")
                                     : QStringLiteral(" starts past the disc's end")));
      continue;
    }
    if (!playable.tracks.empty()) {
      const Numbered& before = playable.tracks.back();
      if (start < before.track.startLsn) {
        playable.faults.push_back(track(numbered.number) + QStringLiteral(" starts before ") +
                                  track(before.number));
        continue;
      }
      if (start == before.track.startLsn) {
        playable.faults.push_back(track(before.number) + QStringLiteral(" has no length"));
        playable.tracks.pop_back();
      }
    }
    playable.tracks.push_back(numbered);
  }
  return playable;
}
