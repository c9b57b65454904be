// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program's messages go, all on stderr. A warning of one of the
// program's categories (common/log_categories.h) is written exactly as given,
// one line, whatever Qt's message pattern (QT_MESSAGE_PATTERN) says: these are
// the lines the program promises. Its debug lines carry their category's name
// in front, and Qt's own messages are written as Qt writes them.
//
// SONAVEL_DEBUG, set to anything, turns the program's debug lines on; it is
// read at each call. Called first in main(), before any message.
void InstallProgramLog();
