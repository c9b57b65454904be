// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/device/device_commands.h"

#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/device_error.h"

void SendIgnoringFailure(CdAudioDevice& device, const QString& word) {
  IgnoringFailure([&] { device.setCommand(word); });
}
