// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

// Makes a disc image at `cue` with tracks of these lengths and noise over
// their tones, so that a piece of what is heard is found at one place of the
// disc only.
inline void makeNoisyDisc(const QString& cue, std::initializer_list<int> trackMs) {
  QStringList arguments{QStringLiteral("--out"), cue, QStringLiteral("--noise"),
                        QStringLiteral("1")};
  for (const int ms : trackMs) {
    arguments << QStringLiteral("--track-ms") << QString::number(ms);
  }
  const DiscImages::Run made = DiscImages::runGenerator(arguments);
  if (made.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + made.output.toStdString());
  }
}

// The device opened on a disc image, in milliseconds, with the sound server's
// output recorded from before it plays and the disc's samples at hand to find
// what is heard in them.
class HeardDisc {
 protected:
  using Clock = MonitorRecording::Clock;

  explicit HeardDisc(const QString& cue) : image_(tone_analysis::imageSamples(cue)), device_(cue) {
    device_.setDeviceType(QStringLiteral("CdAudio"));
    device_.setCommand(QStringLiteral("open"));
    device_.setTimeFormat(0);
  }

  // Waits until the recording holds what was played up to `until`.
  void waitRecorded(Clock::time_point until) const {
    if (!support::WaitUntil([&] { return recording_.covers(until); })) {
      throw std::runtime_error("the recording stalled");
    }
  }

  std::vector<int16_t> image_;
  MonitorRecording recording_;
  DiscTransportCdAudioDevice device_;
};
