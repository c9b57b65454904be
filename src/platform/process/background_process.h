// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// A helper program run beside the user-interface thread: started without a
// shell, its output read as it comes, each stream up to a bound, and killed
// when it runs too long or says too much. The program is told when it has
// ended; nothing waits for it.
class BackgroundProcess {
 public:
  struct Ended {
    bool exitedNormally = false;  // false: it crashed, was killed, or never started
    int exitCode = 0;
    QByteArray output;  // stdout, at most the bound
    QByteArray errors;  // stderr, at most the bound
    QString failure;    // why it did not end normally; empty when it did
  };

  virtual ~BackgroundProcess() = default;

  // Starts `program` with `arguments`; `ended` runs on the calling thread's
  // event loop once it has ended. One run at a time.
  virtual void start(const QString& program, const QStringList& arguments,
                     std::function<void(Ended)> ended) = 0;
};
