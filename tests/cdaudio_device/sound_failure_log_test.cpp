// SPDX-License-Identifier: GPL-3.0-or-later
// What a sound server that cannot be reached leaves on stderr: with
// SONAVEL_DEBUG set, libpulse's reason; without it, nothing.

#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <sstream>
#include <string>
#include <vector>

#include "cdaudio/sound/output_controls.h"
#include "cdaudio/sound/pulse_sound_sink.h"
#include "support/child_process.h"

namespace {

// The sink finds the server through PULSE_SERVER and the program reads
// SONAVEL_DEBUG at its start, so each case runs in a child process of its
// own, started as the program is.
constexpr char kChild[] = "SONAVEL_TEST_SOUND_FAILURE_CHILD";

std::vector<std::string> ProgramLines(const std::string& errors) {
  std::vector<std::string> lines;
  std::istringstream text(errors);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("sonavel", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(SoundFailureLog, AServerThatCannotBeReachedIsExplainedOnlyWithSonavelDebug) {
  if (qEnvironmentVariableIsSet(kChild)) {
    OutputControls controls;
    PulseSoundSink sink(controls);
    EXPECT_FALSE(sink.open(44100));
    return;
  }
  const QTemporaryDir nowhere;
  const std::string server =
      "PULSE_SERVER=unix:" + nowhere.filePath(QStringLiteral("no-server")).toStdString();
  const QByteArray debugBefore = qgetenv("SONAVEL_DEBUG");
  const bool debugWasSet = qEnvironmentVariableIsSet("SONAVEL_DEBUG");
  qunsetenv("SONAVEL_DEBUG");
  const auto runChild = [&](std::vector<std::string> environment) {
    environment.push_back(std::string(kChild) + "=1");
    environment.push_back(server);
    return ChildProcess::run(
        {QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
         "--gtest_filter=SoundFailureLog.*"},
        environment);
  };
  const ChildProcess quiet = runChild({});
  const ChildProcess told = runChild({"SONAVEL_DEBUG=1"});
  if (debugWasSet) {
    qputenv("SONAVEL_DEBUG", debugBefore);
  }

  EXPECT_EQ(quiet.exitCode, 0) << quiet.output << quiet.errors;
  EXPECT_EQ(ProgramLines(quiet.errors), std::vector<std::string>{}) << quiet.errors;

  EXPECT_EQ(told.exitCode, 0) << told.output << told.errors;
  const std::string reason = std::string(
                                 "sonavel.sound: libpulse: cannot connect to the sound "
                                 "server: ") +
                             pa_strerror(PA_ERR_CONNECTIONREFUSED);
  EXPECT_EQ(ProgramLines(told.errors), std::vector<std::string>{reason}) << told.errors;
}

}  // namespace
