#pragma once

#include <QString>

class CdAudioDevice;

// The disc's identity: NumberText of its total length in milliseconds, read
// from the device now. Discs of exactly the same length share one identity.
QString DiscId(CdAudioDevice& device);
