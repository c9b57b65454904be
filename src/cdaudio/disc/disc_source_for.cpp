// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/disc_source_for.h"

#include <utility>

#include "cdaudio/disc/cue_disc_source.h"
#include "cdaudio/disc/libcdio_disc_source.h"

// Chooses by the name's ending alone, not by what the file holds, and hands the string on to the
// source it makes.
std::unique_ptr<DiscSource> discSourceFor(QString source) {
  if (source.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive)) {
    return std::make_unique<CueDiscSource>(std::move(source));
  }
  return std::make_unique<LibcdioDiscSource>(std::move(source));
}
