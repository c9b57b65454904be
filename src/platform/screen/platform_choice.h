// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Which windowing platform the program asks Qt for, decided before the
// application object exists. Corner placement and a menu at the pointer need
// global window coordinates, which X11 gives and Wayland withholds: on a
// Wayland session the program runs through XWayland when it can. Without any
// display it runs on Qt's offscreen platform.
struct SessionEnvironment {
  QByteArray qpaPlatform;         // QT_QPA_PLATFORM: the user's own choice
  bool platformArgument = false;  // -platform on the command line: the same
  QByteArray waylandDisplay;      // WAYLAND_DISPLAY
  QByteArray sessionType;         // XDG_SESSION_TYPE
  QByteArray x11Display;          // DISPLAY: an X server, XWayland on a Wayland session

  static SessionEnvironment current(int argc, char** argv);
};

struct PlatformChoice {
  // The value for QT_QPA_PLATFORM; empty leaves Qt's own choice.
  QByteArray platform;
  // One line for stderr saying why, or empty.
  QString notice;
};

PlatformChoice ChoosePlatform(const SessionEnvironment& session);

// Whether the program runs as an X11 client of a Wayland compositor. The
// compositor's window management places managed X11 windows as it likes, so
// windows that must stay where the program puts them bypass it there.
bool RunsThroughXWayland();
