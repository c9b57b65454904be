// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

class QWidget;

// Shows a top-level window and returns once the window system has put it on
// the screen and it has painted itself there, or once `limit` has passed. A
// window is mapped and exposed asynchronously (X11, XWayland, Wayland), and one
// not yet exposed paints nothing: a handler that holds the thread right after
// show() would leave an empty box on the screen. Meanwhile only what the window
// system and the bus deliver is handled: no input of the user, no timer tick,
// no socket, all of which wait for the event loop as they would behind a
// handler that holds the thread.
void ShowOnScreen(QWidget& window, std::chrono::milliseconds limit);
