/*
 * Formats the device's length, which is 0 without an audio disc.
 */
#include "cdaudio/disc_id.h"

#include "app/number_text.h"
#include "cdaudio/cd_audio_device.h"

QString DiscId(CdAudioDevice& device) {
  return NumberText(device.Length());
}
