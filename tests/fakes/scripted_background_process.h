// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <functional>
#include <utility>

#include "platform/process/background_process.h"

namespace fakes {

// A background process that never runs anything: it keeps what it was asked
// to start, and the test ends it with whatever it chooses.
class ScriptedBackgroundProcess : public BackgroundProcess {
 public:
  void start(const QString& program, const QStringList& arguments,
             std::function<void(Ended)> ended) override {
    ++starts;
    lastProgram = program;
    lastArguments = arguments;
    ended_ = std::move(ended);
  }

  bool running() const { return static_cast<bool>(ended_); }
  // Ends the run with this output, as a helper that exited with `exitCode`.
  void end(const QByteArray& output, const QByteArray& errors = {}, int exitCode = 0) {
    finish({true, exitCode, output, errors, {}});
  }
  void finish(Ended ended) {
    auto done = std::move(ended_);
    ended_ = nullptr;
    done(std::move(ended));
  }

  int starts = 0;
  QString lastProgram;
  QStringList lastArguments;

 private:
  std::function<void(Ended)> ended_;
};

}  // namespace fakes
