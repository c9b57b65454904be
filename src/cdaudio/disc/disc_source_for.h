// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

#include "cdaudio/disc/disc_source.h"

// The source that reads what `source` names: a cue sheet (.cue, in any
// letter case) by its FILE lines, anything else (a drive, a .toc or .nrg
// image, a .bin) through libcdio; empty is libcdio's default drive.
std::unique_ptr<DiscSource> discSourceFor(QString source);
