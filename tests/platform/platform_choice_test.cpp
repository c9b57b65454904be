// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/platform_choice.h"

#include <gtest/gtest.h>

TEST(PlatformChoiceTest, EachSessionGetsItsPlatformUnlessTheUserChose) {
  const struct {
    const char* qpaPlatform;
    bool platformArgument;
    const char* waylandDisplay;
    const char* sessionType;
    const char* x11Display;
    const char* expected;
    bool told;
  } cases[] = {
      // Wayland with XWayland: through XWayland, told once.
      {"", false, "wayland-0", "wayland", ":0", "xcb", true},
      {"", false, "wayland-0", "", ":1", "xcb", true},
      {"", false, "", "wayland", ":0", "xcb", true},
      // The user's choice stands.
      {"wayland", false, "wayland-0", "wayland", ":0", "", false},
      {"", true, "wayland-0", "wayland", ":0", "", false},
      // X11 sessions are left to Qt.
      {"", false, "", "x11", ":0", "", false},
      {"", false, "", "", ":0", "", false},
      // Wayland without XWayland: natively, and on without windows rather
      // than not at all.
      {"", false, "wayland-0", "wayland", "", "wayland;offscreen", false},
      // No display at all: offscreen, told once, unless the user chose.
      {"", false, "", "", "", "offscreen", true},
      {"", false, "", "x11", "", "offscreen", true},
      {"xcb", false, "", "", "", "", false},
      {"", true, "", "", "", "", false},
  };
  for (const auto& each : cases) {
    SessionEnvironment session;
    session.qpaPlatform = each.qpaPlatform;
    session.platformArgument = each.platformArgument;
    session.waylandDisplay = each.waylandDisplay;
    session.sessionType = each.sessionType;
    session.x11Display = each.x11Display;
    const PlatformChoice choice = ChoosePlatform(session);
    EXPECT_EQ(choice.platform, QByteArray(each.expected))
        << each.qpaPlatform << "|" << each.waylandDisplay << "|" << each.sessionType << "|"
        << each.x11Display;
    EXPECT_EQ(!choice.notice.isEmpty(), each.told) << each.expected;
  }
}

TEST(PlatformChoiceTest, PlatformArgumentOnTheCommandLineCountsAsAChoice) {
  char program[] = "sonavel";
  char option[] = "-platform";
  char value[] = "wayland";
  char* withOption[] = {program, option, value, nullptr};
  char* without[] = {program, nullptr};
  EXPECT_TRUE(SessionEnvironment::current(3, withOption).platformArgument);
  EXPECT_FALSE(SessionEnvironment::current(1, without).platformArgument);
}
