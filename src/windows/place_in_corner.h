// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;
class ScreenMetrics;

// Steps 1 and 2: left = work-area width - window width, then top = work-area
// height - window height, all in twips, sizes being the window's outer size.
// Only the work area's width and height count, measured from the screen's
// top-left corner.
void PlaceInCornerPosition(QWidget& window, const ScreenMetrics& screen);
// Step 3: makes the window topmost without moving or resizing it.
void MakeTopmost(QWidget& window);
// All three steps: the shared placement of the panel, the notice and the
// progress window.
void PlaceInCorner(QWidget& window, const ScreenMetrics& screen);
