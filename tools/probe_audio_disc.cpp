// SPDX-License-Identifier: GPL-3.0-or-later
// probe-audio-disc: exits 0 when the player's disc source (SONAVEL_CDROM, else
// the default drive) holds a disc with an audio track, 1 otherwise.

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/disc/libcdio_disc_source.h"

int main() {
  LibcdioDiscSource source(DiscTransportCdAudioDevice::sourceFromEnvironment());
  const auto toc = source.open();
  return toc && toc->hasAudioTrack() ? 0 : 1;
}
