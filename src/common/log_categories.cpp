// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/log_categories.h"

// Debug messages are off by default; SONAVEL_DEBUG turns them on.
Q_LOGGING_CATEGORY(sonavelSound, "sonavel.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(sonavelDisc, "sonavel.disc", QtInfoMsg)
Q_LOGGING_CATEGORY(sonavelTray, "sonavel.tray", QtInfoMsg)
Q_LOGGING_CATEGORY(sonavelStore, "sonavel.store", QtInfoMsg)
Q_LOGGING_CATEGORY(sonavelMpris, "sonavel.mpris", QtInfoMsg)
Q_LOGGING_CATEGORY(sonavelOnline, "sonavel.online", QtInfoMsg)
