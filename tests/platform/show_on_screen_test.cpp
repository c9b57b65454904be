// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/show_on_screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>

using namespace std::chrono_literals;

// The window is exposed when it returns; meanwhile a tick that fell due waits
// for the event loop, as behind any handler that holds the thread, while what
// the window system and the bus deliver is handled.
TEST(ShowOnScreenTest, ReturnsWithTheWindowExposedAndNoTimerTicked) {
  QWidget window;
  window.resize(100, 50);
  bool ticked = false;
  QTimer tick;
  tick.setSingleShot(true);
  QObject::connect(&tick, &QTimer::timeout, [&ticked] { ticked = true; });
  tick.start(0);

  ShowOnScreen(window, 5s);

  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_TRUE(window.windowHandle()->isExposed());
  EXPECT_FALSE(ticked);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ticked);
}

// A window the window system never shows: the wait ends at its limit.
TEST(ShowOnScreenTest, AWindowNeverShownEndsTheWaitAtItsLimit) {
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);

  ShowOnScreen(window, 50ms);

  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.windowHandle() == nullptr || !window.windowHandle()->isExposed());
}
