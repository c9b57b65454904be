#pragma once

#include <atomic>
#include <memory>

// Whether Qt Multimedia may be asked for the sound outputs yet.
//
// Qt's PulseAudio backend connects to the sound server once, when it is first
// asked, and never tries again if no server answered then; with a server lost
// later it does reconnect by itself. So Qt is first asked only after a server
// has answered a probe of our own, and then on the GUI thread, which lives as
// long as the program: Qt's reconnection runs on the thread that asked first.
class SoundServerConnection : public std::enable_shared_from_this<SoundServerConnection> {
 public:
  // From the GUI thread: asks Qt now if a server answers.
  void connectIfAServerAnswers();
  // From any thread: whether Qt has been asked. If not, and a server answers
  // (a probe that waits at most a second), the GUI thread is told to ask Qt;
  // a later call sees that it has.
  bool qtConnected();

 private:
  void connectQt();

  std::atomic<bool> qtAsked_ = false;
  std::atomic<bool> askPosted_ = false;
};
