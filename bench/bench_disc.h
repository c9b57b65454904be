// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "cdaudio/device/cd_audio_device.h"
#include "support/disc_images.h"

// The catalogue and window benchmarks' disc: `tracks` tracks whose lengths
// differ (track k lasts 1000 + 10 k ms), as a generated cue sheet at `cue`.
inline bool makeBenchDisc(const QString& cue, int tracks) {
  QStringList arguments{"--out", cue};
  for (int k = 1; k <= tracks; ++k) {
    arguments << "--track-ms" << QString::number(1000 + 10 * k);
  }
  return DiscImages::runGenerator(arguments).exitCode == 0;
}

// Opens the device as the program's start-up does.
inline void openAsTheProgramDoes(CdAudioDevice& device) {
  device.setDeviceType(QStringLiteral("CdAudio"));
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
}
