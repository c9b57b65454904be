// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether pre-emphasised tracks play through the de-emphasis filter: the
// discs that say so were mastered for it. On unless SONAVEL_NO_DE_EMPHASIS=1
// is in the environment, or the user's setting says "de-emphasis=off" (for a
// disc flagged by mistake): a line in $XDG_CONFIG_HOME/sonavel/sound.conf
// (else ~/.config/sonavel/sound.conf).
enum class DeEmphasis { kOn, kOff };

struct DeEmphasisSetting {
  static DeEmphasis of(const QString& offVariable, const QString& settingFile);
  // The same, from the process's environment and the user's file.
  static DeEmphasis fromEnvironment();
  static QString settingFile();
};
