// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The program's message categories. Its warnings are the lines it promises
// on stderr, written exactly as given (see platform/program_log.h); its debug
// lines, off unless SONAVEL_DEBUG is set, tell a developer why a library
// call failed.
Q_DECLARE_LOGGING_CATEGORY(sonavelSound)   // "sonavel.sound": the sound server, the sink
Q_DECLARE_LOGGING_CATEGORY(sonavelDisc)    // "sonavel.disc": drives, images, libcdio, walks
Q_DECLARE_LOGGING_CATEGORY(sonavelTray)    // "sonavel.tray": start-up, icon, windows, handlers
Q_DECLARE_LOGGING_CATEGORY(sonavelStore)   // "sonavel.store": the catalogue's file
Q_DECLARE_LOGGING_CATEGORY(sonavelMpris)   // "sonavel.mpris": the desktop's player interface
Q_DECLARE_LOGGING_CATEGORY(sonavelOnline)  // "sonavel.online": names found online, the helper
