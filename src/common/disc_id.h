// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

// The disc's identity: NumberText of its total length in milliseconds. Discs
// of exactly the same length share one identity.
QString DiscId(int32_t discLengthMs);
