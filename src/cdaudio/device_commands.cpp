// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/device_commands.h"

#include "cdaudio/cd_audio_device.h"
#include "cdaudio/device_error.h"

void SendIgnoringFailure(CdAudioDevice& device, const QString& word) {
  IgnoringFailure([&] { device.setCommand(word); });
}
