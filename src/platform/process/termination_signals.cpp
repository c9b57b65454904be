// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <stdexcept>

namespace {

// The write end of the self-pipe: a signal handler can reach nothing else.
// Written once by the constructor before the handlers are installed.
std::atomic<int> signalWriteFd{-1};

void onTerminationSignal(int signalNumber) {
  const int fd = signalWriteFd.load();
  if (fd >= 0) {
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
  }
}

}  // namespace

TerminationSignals::TerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds_) != 0) {
    throw std::runtime_error("cannot create the signal pipe");
  }
  ::fcntl(pipeFds_[0], F_SETFL, O_NONBLOCK);
  ::fcntl(pipeFds_[1], F_SETFL, O_NONBLOCK);
  signalWriteFd.store(pipeFds_[1]);

  notifier_ = std::make_unique<QSocketNotifier>(pipeFds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this,
          &TerminationSignals::onSignalPipeReadable);

  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    ::sigaction(signalNumber, &action, nullptr);
  }

  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          &TerminationSignals::closeRequested);
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    ::sigaction(signalNumber, &action, nullptr);
  }
  signalWriteFd.store(-1);
  notifier_.reset();
  ::close(pipeFds_[0]);
  ::close(pipeFds_[1]);
}

void TerminationSignals::onSignalPipeReadable() {
  char bytes[16];
  while (::read(pipeFds_[0], bytes, sizeof bytes) > 0) {
  }
  QCoreApplication::quit();
}
