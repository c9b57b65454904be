// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT, and the desktop session's end, into one
// Qt signal on the GUI thread: the system is closing the program's hidden
// window. A termination signal quits the event loop; the session's end does so
// through Qt, which quits when the session manager says the session is over.
// Either way closeRequested comes once, as the event loop ends. A request to
// save data is no end: the user may still cancel the log-out. At most one
// instance exists, created by main.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  TerminationSignals();
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 signals:
  void closeRequested();

 private:
  void onSignalPipeReadable();

  int pipeFds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};
