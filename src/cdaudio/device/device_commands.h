// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class CdAudioDevice;

// Sends a command word whose result the caller does not examine: a device
// failure is left for the later reads to show. The step most callers ignore,
// named once; it ignores as IgnoringFailure() (device_error.h) does.
void SendIgnoringFailure(CdAudioDevice& device, const QString& word);
