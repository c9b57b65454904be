#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT, and the desktop session's end, into one
// Qt signal on the GUI thread: the system is closing the program's hidden
// window. At most one instance exists, created by main.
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
