// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/device/silent_transport.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "manual_clock.h"

// The real device on `source`, opened in milliseconds, playing silently by
// `clock`, which the test moves.
inline std::unique_ptr<DiscTransportCdAudioDevice> OpenSilentDevice(
    const QString& source, const std::shared_ptr<ManualClock>& clock) {
  auto device = std::make_unique<DiscTransportCdAudioDevice>(
      std::make_unique<LibcdioDiscSource>(source), std::make_unique<SilentTransport>(clock), clock);
  device->setDeviceType(QStringLiteral("CdAudio"));
  device->setCommand(QStringLiteral("open"));
  device->setTimeFormat(0);
  return device;
}
