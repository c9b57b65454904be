// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;
class ScreenMetrics;

// Steps 1 and 2: left = the work area's right edge - window width, then top =
// the work area's bottom edge - window height, all in twips, sizes being the
// window's outer size. The edges are the work area's own, its left and top
// offsets included, so that the window meets the corner of the free area
// wherever the desktop's panels stand (at the top or the left as well).
void PlaceInCornerPosition(QWidget& window, const ScreenMetrics& screen);
// Step 3: makes the window topmost without moving or resizing it.
void MakeTopmost(QWidget& window);
// All three steps: the shared placement of the panel, the notice and the
// progress window.
void PlaceInCorner(QWidget& window, const ScreenMetrics& screen);
