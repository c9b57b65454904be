// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's own pictures: the tray and window icon, and the no-disc
// picture of the notice and the scan window.
enum class ProgramIconName { kSonavel, kNoDisc };

// The icon at every size the build drew it in. The build draws the SVG
// drawings into raw pixels, so that reading them back needs neither Qt Svg
// nor an image format plugin: those would be loaded, with the libraries
// behind them, into a program that otherwise only shows its tray icon.
QIcon ProgramIcon(ProgramIconName name);

// The picture at `size` for a window's label, read from the drawn size that
// covers it. Not through QIcon::pixmap(): each QIcon made anew keeps its
// scaled pixmap in Qt's pixmap cache under a key of its own, which nothing
// asks for again, so every window opened would leave one there until the
// cache is full.
QPixmap ProgramPicture(ProgramIconName name, QSize size);
