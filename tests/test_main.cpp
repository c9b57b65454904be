// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "platform/accessibility/accessible_interfaces.h"
#include "platform/process/program_log.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Every test program runs with one QApplication on Qt's offscreen platform, so
// windows, timers and the tray icon can be created without a display, and
// with the program's own accessibility interfaces.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  // As the program has them.
  InstallAccessibleInterfaces();
  InstallProgramLog();
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  // Qt's PulseAudio backend can abort inside libpulse while its global state is
  // torn down at exit, after every test has passed. The leak check runs here,
  // with everything still reachable that should be, and the process ends
  // without that teardown.
#if defined(__SANITIZE_ADDRESS__)
  if (__lsan_do_recoverable_leak_check() != 0) {
    result = 1;
  }
#endif
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(result);
}
