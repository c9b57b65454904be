// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <utility>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/device/silent_transport.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "manual_clock.h"

// The real device on this disc, opened in milliseconds, playing silently by
// `clock`, which the test moves.
inline std::unique_ptr<DiscTransportCdAudioDevice> OpenSilentDevice(
    std::unique_ptr<DiscSource> disc, const std::shared_ptr<ManualClock>& clock) {
  auto device = std::make_unique<DiscTransportCdAudioDevice>(
      std::move(disc), std::make_unique<SilentTransport>(clock), clock);
  device->setDeviceType(QStringLiteral("CdAudio"));
  device->setCommand(QStringLiteral("open"));
  device->setTimeFormat(0);
  return device;
}

// The same on `source` read through libcdio.
inline std::unique_ptr<DiscTransportCdAudioDevice> OpenSilentDevice(
    const QString& source, const std::shared_ptr<ManualClock>& clock) {
  return OpenSilentDevice(std::make_unique<LibcdioDiscSource>(source), clock);
}
