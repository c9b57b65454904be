#pragma once

#include <QAudioFormat>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cdaudio/audio_ring_buffer.h"
#include "cdaudio/heard_position.h"
#include "cdaudio/sound_server_connection.h"

class QAudioSink;
class QIODevice;
class QThread;

// The sink thread: moves the ring buffer's sound into a QAudioSink on the
// default output and reports what has been heard.
//
// The thread runs a loop of its own rather than Qt's event loop: it wakes for
// an order from the GUI thread or to top up the sink every kTick, and at no
// other time. Qt's sink keeps a 20 ms timer of its own that a push-mode sink
// does not need; it would wake the thread 50 times a second. Qt's events for
// this thread (queued calls, its timers) are run at each wake instead, so its
// timers fire late but do fire: the connection to a sound server that went
// away is tried again at the first order three seconds after.
//
// It keeps about kLeadMs of sound queued at the sink. "stop" and "next" close
// the sink, which drops what it holds, so the lead does not delay them. When
// the sink cannot be opened or fails, the position goes on by the clock and
// stderr says so, once until sound plays again. The thread then takes the
// sound from the ring as the clock plays it, so the reader reads on as if it
// were heard, and tries every kSoundRetry to open a sink again: a sound server
// that comes back, or first comes up after the program, is heard from where
// the clock has got to.
class SoundOutput {
 public:
  // Starts the sink thread.
  SoundOutput(AudioRingBuffer& ring, HeardPosition& heard,
              std::shared_ptr<SoundServerConnection> server);
  // Closes the sink and ends the thread.
  ~SoundOutput();

  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // From the GUI thread: play `generation` of the ring from `fromMs` (on the
  // disc's scale) towards `endMs`, dropping whatever played before.
  void play(uint64_t generation, int32_t fromMs, int32_t endMs);
  // From the GUI thread: silence at once, dropping what the sink still holds.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;

  static constexpr int kSampleRate = 44100;
  static constexpr int kBytesPerFrame = 4;  // 16-bit stereo
  static constexpr int64_t kBytesPerSecond = int64_t{kSampleRate} * kBytesPerFrame;
  static constexpr int kLeadMs = 300;
  static constexpr std::chrono::milliseconds kTick{100};
  // While the ring has less than the sink wants (the reader is just starting),
  // the sink looks again this soon, so that playing starts without waiting a tick.
  static constexpr std::chrono::milliseconds kFillingTick{5};
  // Ticks without progress after which everything written counts as played.
  static constexpr int kEndIdleTicks = 3;
  static constexpr std::chrono::milliseconds kSoundRetry{1000};

  struct Order {
    uint64_t serial = 0;  // changes with every order
    bool play = false;
    uint64_t generation = 0;
    int32_t fromMs = 0;
    int32_t endMs = 0;
  };

  void post(const Order& order);
  void run();
  void start(const Order& order);
  // Opens a sink on the default output for the rest of the generation.
  bool openSink();
  // Tops up the sink; returns when it wants to be called again.
  Clock::time_point feed();
  // Without a sink: takes what the clock has played from the ring and tries
  // for a sink now and then; returns when it wants to be called again.
  Clock::time_point followClock();
  // Where the next byte taken from the ring is on the disc's scale.
  int32_t ringMs() const;
  void loseSound();
  void closeSink();

  AudioRingBuffer& ring_;
  HeardPosition& heard_;
  std::shared_ptr<SoundServerConnection> server_;
  QAudioFormat format_;

  std::mutex mailboxMutex_;
  std::condition_variable wake_;
  Order order_;                  // the latest, guarded by mailboxMutex_
  uint64_t posted_ = 0;          // orders posted, guarded by mailboxMutex_
  bool shutDownWanted_ = false;  // guarded by mailboxMutex_
  bool finished_ = false;        // the loop has ended; guarded by mailboxMutex_

  // The sink thread's own.
  uint64_t takenSerial_ = 0;  // the order carried out last
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* input_ = nullptr;  // the sink's, valid while the sink is open
  std::vector<char> pending_;   // taken from the ring, not yet accepted by the sink
  uint64_t generation_ = 0;
  int32_t fromMs_ = 0;
  int32_t endMs_ = 0;
  int64_t takenBytes_ = 0;  // from the ring in this generation
  int32_t sinkFromMs_ = 0;  // where the open sink started on the disc's scale
  bool onClock_ = false;    // playing a generation without a sink
  Clock::time_point nextSoundTry_;
  std::vector<std::byte> dropped_;  // what the clock played without a sink
  int64_t writtenBytes_ = 0;
  int64_t lastProcessedUs_ = -1;
  int idleTicks_ = 0;
  bool reportedSilence_ = false;

  std::unique_ptr<QThread> thread_;  // last: it runs on the members above
};
