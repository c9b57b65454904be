// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Keeps a top-level window out of the task bar and the pager on an X11 window
// manager: _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, which some
// task bars (LXQt's) need besides the tool-window type. Call it before the
// window is mapped (from its show event), so that the window manager finds the
// states when it maps it. Does nothing off X11.
void KeepOutOfTaskBar(QWidget& window);
