// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/qt_background_process.h"

QtBackgroundProcess::QtBackgroundProcess(qsizetype maxOutputBytes, int timeLimitMs)
    : maxOutputBytes_(maxOutputBytes), timeLimitMs_(timeLimitMs) {
  timeLimit_.setSingleShot(true);
  connect(&timeLimit_, &QTimer::timeout, this, [this] {
    collected_.failure = QStringLiteral("it ran longer than %1 s").arg(timeLimitMs_ / 1000);
    process_->kill();
  });
}

QtBackgroundProcess::~QtBackgroundProcess() {
  if (process_) {
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(1000);
  }
}

void QtBackgroundProcess::start(const QString& program, const QStringList& arguments,
                                std::function<void(Ended)> ended) {
  if (process_) {
    return;
  }
  ended_ = std::move(ended);
  collected_ = {};
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program);
  process_->setArguments(arguments);
  process_->setStandardInputFile(QProcess::nullDevice());
  connect(process_.get(), &QProcess::readyReadStandardOutput, this,
          [this] { readFrom(QProcess::StandardOutput, collected_.output); });
  connect(process_.get(), &QProcess::readyReadStandardError, this,
          [this] { readFrom(QProcess::StandardError, collected_.errors); });
  connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      collected_.failure = QStringLiteral("it could not be started: ") + process_->errorString();
      end(collected_);
    }
  });
  connect(
      process_.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        readFrom(QProcess::StandardOutput, collected_.output);
        readFrom(QProcess::StandardError, collected_.errors);
        collected_.exitCode = exitCode;
        collected_.exitedNormally = status == QProcess::NormalExit && collected_.failure.isEmpty();
        if (status != QProcess::NormalExit && collected_.failure.isEmpty()) {
          collected_.failure = QStringLiteral("it crashed");
        }
        end(collected_);
      });
  timeLimit_.start(timeLimitMs_);
  process_->start();
}

void QtBackgroundProcess::readFrom(QProcess::ProcessChannel channel, QByteArray& into) {
  process_->setReadChannel(channel);
  into.append(process_->read(maxOutputBytes_ + 1 - into.size()));
  if (into.size() > maxOutputBytes_) {
    into.truncate(maxOutputBytes_);
    if (collected_.failure.isEmpty()) {
      collected_.failure = QStringLiteral("it said more than %1 bytes").arg(maxOutputBytes_);
    }
    process_->kill();
  }
  // What is beyond the bound is thrown away unread.
  process_->readAll();
}

void QtBackgroundProcess::end(Ended ended) {
  timeLimit_.stop();
  // The process object goes once control is back in the event loop: this
  // runs from inside one of its signals.
  process_.release()->deleteLater();
  if (ended_) {
    auto done = std::move(ended_);
    ended_ = nullptr;
    done(std::move(ended));
  }
}
