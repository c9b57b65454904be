// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Tells screen readers on the accessibility bus that the top-level `window`
// has become the active window, or has stopped being it, as they are told of
// a window that the window system activates. A pop-up menu needs this: it
// takes the keyboard with a grab and is never activated by the window system,
// so Qt's accessibility bridge never tells of it, and a screen reader would
// speak its lines without ever naming the menu. Does nothing while no
// accessibility bus is in use.
void TellWindowActivation(QWidget& window, bool active);
