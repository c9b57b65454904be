#pragma once

#include <QAudioFormat>
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cdaudio/audio_ring_buffer.h"
#include "cdaudio/heard_position.h"

class QAudioSink;
class QIODevice;

// The sink thread's half of the sound path: moves the ring buffer's sound into
// a QAudioSink on the default output and reports what has been heard.
//
// It lives on the sink thread. The GUI thread only leaves orders in a locked
// mailbox and wakes the thread with an empty queued call, so every hand-over
// between the threads is one of our own locks.
//
// It keeps about kLeadMs of sound queued at the sink, topped up every kTickMs.
// "stop" and "next" close the sink, which drops what it holds, so the queue's
// length does not delay them; a longer one lets the server and this thread wake
// less often. When the sink cannot be opened or fails, the position goes on by
// the clock and stderr says so, once until sound plays again.
class SoundOutput : public QObject {
  Q_OBJECT

 public:
  SoundOutput(AudioRingBuffer& ring, HeardPosition& heard);
  ~SoundOutput() override;

  // From the GUI thread: play `generation` of the ring from `fromMs` (on the
  // disc's scale) towards `endMs`, dropping whatever played before.
  void play(uint64_t generation, int32_t fromMs, int32_t endMs);
  // From the GUI thread: silence at once, dropping what the sink still holds.
  void stop();
  // From the GUI thread: closes the sink and returns once the sink thread is
  // done with this object; it may then be destroyed on any thread.
  void shutDown();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  static constexpr int kSampleRate = 44100;
  static constexpr int kBytesPerFrame = 4;  // 16-bit stereo
  static constexpr int kLeadMs = 300;
  static constexpr int kTickMs = 50;
  // Ticks without progress after which everything written counts as played.
  static constexpr int kEndIdleTicks = 3;

  struct Order {
    uint64_t serial = 0;  // changes with every order
    bool play = false;
    uint64_t generation = 0;
    int32_t fromMs = 0;
    int32_t endMs = 0;
  };

  void post(const Order& order);
  // Carries out the latest order; runs on the sink thread.
  Q_INVOKABLE void takeOrders();
  void start(const Order& order);
  void feed();
  void loseSound();
  void closeSink();

  AudioRingBuffer& ring_;
  HeardPosition& heard_;
  QAudioFormat format_;

  std::mutex mailboxMutex_;
  std::condition_variable closed_;
  Order order_;                  // the latest, guarded by mailboxMutex_
  uint64_t posted_ = 0;          // orders posted, guarded by mailboxMutex_
  bool shutDownWanted_ = false;  // guarded by mailboxMutex_
  bool isClosed_ = false;        // guarded by mailboxMutex_

  // The sink thread's own.
  uint64_t takenSerial_ = 0;  // the order carried out last
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* input_ = nullptr;  // the sink's, valid while the sink is open
  int tickTimer_ = 0;
  std::vector<char> pending_;  // taken from the ring, not yet accepted by the sink
  uint64_t generation_ = 0;
  int32_t fromMs_ = 0;
  int32_t endMs_ = 0;
  int64_t writtenBytes_ = 0;
  int64_t lastProcessedUs_ = -1;
  int idleTicks_ = 0;
  bool reportedSilence_ = false;
};
