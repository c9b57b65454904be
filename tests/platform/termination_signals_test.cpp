// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/termination_signals.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <csignal>
#include <cstddef>

// A session manager's request to save data comes before a log-out that the
// user may still cancel: it must not end the player. Qt gives no way to make a
// QSessionManager, so the signal is sent with a stand-in that no receiver may
// touch.
TEST(TerminationSignalsTest, ARequestToSaveDataEndsNothing) {
  TerminationSignals terminationSignals;
  int closeRequests = 0;
  QObject::connect(&terminationSignals, &TerminationSignals::closeRequested,
                   [&closeRequests] { ++closeRequests; });

  alignas(QSessionManager) std::byte standIn[sizeof(QSessionManager)]{};
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  emit application->commitDataRequest(*reinterpret_cast<QSessionManager*>(standIn));
  QCoreApplication::processEvents();

  EXPECT_EQ(closeRequests, 0);
}

// SIGTERM (and the session's end, which quits the event loop) asks for the
// unload steps once, and the event loop ends.
TEST(TerminationSignalsTest, ASignalEndsTheEventLoopAndAsksForTheUnloadStepsOnce) {
  TerminationSignals terminationSignals;
  int closeRequests = 0;
  QObject::connect(&terminationSignals, &TerminationSignals::closeRequested,
                   [&closeRequests] { ++closeRequests; });
  bool endedByGuard = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&endedByGuard] {
    endedByGuard = true;
    QCoreApplication::quit();
  });
  guard.start(10000);
  QTimer::singleShot(0, [] { std::raise(SIGTERM); });

  QCoreApplication::exec();

  EXPECT_FALSE(endedByGuard);
  EXPECT_EQ(closeRequests, 1);
}
