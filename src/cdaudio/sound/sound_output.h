// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "cdaudio/sound/audio_ring_buffer.h"
#include "cdaudio/sound/heard_position.h"
#include "cdaudio/sound/sink_feeder.h"
#include "cdaudio/sound/sound_sink.h"

// The sink thread: a SinkFeeder moves the ring buffer's sound into the sink
// and reports what has been heard; this runs it on a thread of its own.
//
// The thread wakes for an order from the GUI thread, when the sink's server
// asks for more sound, or when the feeder wants to look again (rarely while
// the server asks); with nothing to play, also when the sound server says
// something (a mixer's new volume, a request to play on after a call).
//
// "stop" and "next" flush the sink, which drops what it holds, so the lead
// does not delay them; the sink's stream stays open across them. Its end
// interrupts any wait of the thread for the server, so it never waits long.
class SoundOutput {
 public:
  // Starts the sink thread, which uses `sink` from then on.
  SoundOutput(AudioRingBuffer& ring, HeardPosition& heard, std::unique_ptr<SoundSink> sink);
  // Closes the sink and ends the thread.
  ~SoundOutput();

  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // From the GUI thread: play `generation` of the ring from `fromMs` (on the
  // disc's scale) towards `endMs`, dropping whatever played before.
  void play(uint64_t generation, int32_t fromMs, int32_t endMs);
  // From the GUI thread: silence at once, dropping what the sink still holds.
  void stop();
  // From the GUI thread: the stream's volume or name is wanted changed.
  void nudge();

 private:
  struct Order {
    uint64_t serial = 0;  // changes with every order
    bool play = false;
    uint64_t generation = 0;
    int32_t fromMs = 0;
    int32_t endMs = 0;
  };

  void post(const Order& order);
  void run();

  std::mutex mailboxMutex_;
  std::condition_variable wake_;
  Order order_;                  // the latest, guarded by mailboxMutex_
  uint64_t posted_ = 0;          // orders posted, guarded by mailboxMutex_
  bool shutDownWanted_ = false;  // guarded by mailboxMutex_
  bool nudged_ = false;          // guarded by mailboxMutex_

  // The sink thread's own.
  uint64_t takenSerial_ = 0;  // the order carried out last
  std::unique_ptr<SoundSink> sink_;
  SinkFeeder feeder_;

  std::thread thread_;  // last: it runs on the members above
};
