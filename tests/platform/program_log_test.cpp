// SPDX-License-Identifier: GPL-3.0-or-later
// The program's lines on stderr: exactly as written, whatever Qt's message
// pattern; its debug lines only with SONAVEL_DEBUG; Qt's own as Qt writes them.

#include "platform/process/program_log.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>
#include <string>

#include "common/log_categories.h"
#include "support/stderr_capture.h"

namespace {

Q_LOGGING_CATEGORY(qtsOwn, "qt.sonavel.test")

// Runs each case with SONAVEL_DEBUG as asked, and puts back what was there.
class ProgramLogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (debugWasSet_) {
      qputenv("SONAVEL_DEBUG", debugBefore_);
    } else {
      qunsetenv("SONAVEL_DEBUG");
    }
    InstallProgramLog();
    qSetMessagePattern(QString());
  }

  static void StartWithDebug(bool debug) {
    if (debug) {
      qputenv("SONAVEL_DEBUG", "1");
    } else {
      qunsetenv("SONAVEL_DEBUG");
    }
    InstallProgramLog();
  }

 private:
  const bool debugWasSet_ = qEnvironmentVariableIsSet("SONAVEL_DEBUG");
  const QByteArray debugBefore_ = qgetenv("SONAVEL_DEBUG");
};

TEST_F(ProgramLogTest, AWarningIsTheLineAsWrittenWhateverTheMessagePattern) {
  StartWithDebug(false);
  for (const QString& pattern :
       {QString(), QStringLiteral("%{time} %{type} %{category}: %{message} (%{function})")}) {
    SCOPED_TRACE(pattern.toStdString());
    qSetMessagePattern(pattern);
    const StderrCapture errors;
    qCWarning(sonavelSound, "sonavel: no sound output; playing on without sound");
    qCWarning(sonavelDisc, "sonavel: cannot read the disc at frame %d; playing silence", 4500);
    qCWarning(sonavelTray, "sonavel: %s failed: %s", "Timer3_Timer", "no disc");
    qCWarning(sonavelStore, "sonavel: a path with é in it");
    qCWarning(sonavelMpris, "sonavel: no MPRIS name could be taken on the session bus");
    EXPECT_EQ(errors.text(),
              "sonavel: no sound output; playing on without sound\n"
              "sonavel: cannot read the disc at frame 4500; playing silence\n"
              "sonavel: Timer3_Timer failed: no disc\n"
              "sonavel: a path with \xc3\xa9 in it\n"
              "sonavel: no MPRIS name could be taken on the session bus\n");
  }
}

TEST_F(ProgramLogTest, DebugLinesOfEveryCategoryOnlyWithSonavelDebug) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "with SONAVEL_DEBUG" : "without SONAVEL_DEBUG");
    StartWithDebug(debug);
    const StderrCapture errors;
    qCDebug(sonavelSound, "libpulse: %s", "Connection refused");
    qCDebug(sonavelDisc, "libcdio: one");
    qCDebug(sonavelTray, "two");
    qCDebug(sonavelStore, "three");
    qCDebug(sonavelMpris, "four");
    EXPECT_EQ(errors.text(), debug ? "sonavel.sound: libpulse: Connection refused\n"
                                     "sonavel.disc: libcdio: one\n"
                                     "sonavel.tray: two\n"
                                     "sonavel.store: three\n"
                                     "sonavel.mpris: four\n"
                                   : "");
  }
}

TEST_F(ProgramLogTest, QtsOwnMessagesFollowQtsPattern) {
  StartWithDebug(true);
  qSetMessagePattern(QStringLiteral("[%{type} %{category}] %{message}"));
  const StderrCapture errors;
  qCWarning(qtsOwn, "from Qt");
  qCDebug(qtsOwn, "unseen");  // Qt's own debug stays off: SONAVEL_DEBUG is the program's
  EXPECT_EQ(errors.text(), "[warning qt.sonavel.test] from Qt\n");
}

}  // namespace
