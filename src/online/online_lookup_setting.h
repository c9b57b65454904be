// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether the program may look discs up online. On unless SONAVEL_OFFLINE=1
// is in the environment, or the user's setting says "lookups=off": a line in
// $XDG_CONFIG_HOME/sonavel/online.conf (else ~/.config/sonavel/online.conf).
// Off means no connection at all: the helper is never started.
struct OnlineLookupSetting {
  static bool enabled(const QString& offlineVariable, const QString& settingFile);
  // The same, from the process's environment and the user's file.
  static bool enabledFromEnvironment();
  static QString settingFile();
};
