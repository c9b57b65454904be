#include <gtest/gtest.h>

#include <QApplication>

#include "platform/resources.h"

// Every test program runs with one QApplication on Qt's offscreen platform, so
// windows, timers and the tray icon can be created without a display.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  InitialiseResources();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
