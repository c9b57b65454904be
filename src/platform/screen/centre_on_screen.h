// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QSize>

class ScreenMetrics;

// Where the outer top-left corner of a window goes so that the window sits in
// the middle of the whole screen (not the work area): top = (screen height -
// window height) / 2, then left = (screen width - window width) / 2, worked
// out in twips. `outerPixels` is the window's outer size, frame included.
QPoint CentredOnScreen(const ScreenMetrics& screen, QSize outerPixels);
