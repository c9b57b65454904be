// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/platform_choice.h"

#include <QGuiApplication>
#include <cstring>

SessionEnvironment SessionEnvironment::current(int argc, char** argv) {
  SessionEnvironment session;
  session.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
  session.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
  session.sessionType = qgetenv("XDG_SESSION_TYPE");
  session.x11Display = qgetenv("DISPLAY");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) {
      session.platformArgument = true;
    }
  }
  return session;
}

PlatformChoice ChoosePlatform(const SessionEnvironment& session) {
  const bool userChose = !session.qpaPlatform.isEmpty() || session.platformArgument;
  const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
  if (userChose) {
    return {};
  }
  // No display at all: Qt would end the program for want of one, and the disc
  // can play without it.
  if (!wayland && session.x11Display.isEmpty()) {
    return {"offscreen", QStringLiteral("sonavel: no display; running on Qt's offscreen platform "
                                        "(no tray icon or windows to see)")};
  }
  if (!wayland) {
    return {};
  }
  if (!session.x11Display.isEmpty()) {
    return {"xcb", QStringLiteral("sonavel: Wayland session: running through XWayland, so that the "
                                  "windows open in the screen's corner and the menu at the pointer "
                                  "(QT_QPA_PLATFORM=wayland runs natively)")};
  }
  // No XWayland: natively, with the windows where the compositor puts them;
  // without Qt's Wayland support, on without windows rather than not at all.
  return {"wayland;offscreen", {}};
}

bool RunsThroughXWayland() {
  return QGuiApplication::platformName() == QStringLiteral("xcb") &&
         !qgetenv("WAYLAND_DISPLAY").isEmpty();
}
