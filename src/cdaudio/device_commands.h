#pragma once

#include <QString>

class CdAudioDevice;

// Sends a command word whose result the caller does not examine: a device
// failure is left for the later reads to show.
void SendIgnoringFailure(CdAudioDevice& device, const QString& word);
