#pragma once

#include <atomic>
#include <memory>

class QObject;
class SoundServerQtAsker;

// Whether Qt Multimedia may be asked for the sound outputs yet.
//
// Qt's PulseAudio backend connects to the sound server once, when it is first
// asked, and never tries again if no server answered then; with a server lost
// later it does reconnect by itself. So Qt is first asked only after a server
// has answered a probe of our own, and then on the GUI thread, which lives as
// long as the program: Qt's reconnection runs on the thread that asked first.
class SoundServerConnection {
 public:
  // On the GUI thread.
  SoundServerConnection();
  ~SoundServerConnection();
  SoundServerConnection(const SoundServerConnection&) = delete;
  SoundServerConnection& operator=(const SoundServerConnection&) = delete;

  // From the GUI thread: asks Qt now if a server answers.
  void connectIfAServerAnswers();
  // From any thread: whether Qt has been asked. If not, and a server answers
  // (a probe that waits at most a second), the GUI thread is told to ask Qt;
  // a later call sees that it has.
  bool qtConnected();

 private:
  // Asks Qt on the thread it lives on, the GUI thread. The call from another
  // thread is queued by name, so everything handed across threads is Qt's own
  // and no state of ours travels with it.
  struct DeleteLater {
    void operator()(QObject* object) const;
  };

  std::unique_ptr<SoundServerQtAsker, DeleteLater> asker_;
  std::atomic<bool> askPosted_ = false;
};
