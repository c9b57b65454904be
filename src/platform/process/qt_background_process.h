// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "platform/process/background_process.h"

// BackgroundProcess over QProcess.
class QtBackgroundProcess : public QObject, public BackgroundProcess {
  Q_OBJECT

 public:
  QtBackgroundProcess(qsizetype maxOutputBytes, int timeLimitMs);
  ~QtBackgroundProcess() override;

  void start(const QString& program, const QStringList& arguments,
             std::function<void(Ended)> ended) override;

 private:
  void readFrom(QProcess::ProcessChannel channel, QByteArray& into);
  void end(Ended ended);

  qsizetype maxOutputBytes_;
  int timeLimitMs_;
  std::unique_ptr<QProcess> process_;
  QTimer timeLimit_;
  Ended collected_;
  std::function<void(Ended)> ended_;
};
