// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <optional>

// What a compositor leaves free for windows, asked of it where the window
// system the program draws through does not tell: the XWayland of a wlroots
// compositor (sway, ...) has no window manager that sets _NET_WORKAREA, so
// there the work area would be the whole screen, bars included. (GNOME's and
// KWin's XWayland do have one, and tell their work area as on X11.)
class FreeWorkArea {
 public:
  virtual ~FreeWorkArea() = default;

  // Width and height in pixels of the free area, measured from the screen's
  // top-left corner; nothing when no compositor tells.
  virtual std::optional<QSize> size() const = 0;
};
