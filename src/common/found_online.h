// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "common/disc_text.h"

// What was found online for a disc: its names, shown where the user saved
// none and the disc carries none, and the file of its front cover (empty
// without one). Kept in memory only; the user's catalogue never holds it.
struct FoundOnline {
  DiscText names;
  QString coverFile;

  bool operator==(const FoundOnline&) const = default;
};
