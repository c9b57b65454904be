// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "cdaudio/sound/output_controls.h"
#include "cdaudio/sound/sound_sink.h"

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pa_stream;
struct pa_timing_info;

// The desktop's sound output, spoken to with libpulse: a PulseAudio server, or
// PipeWire's. Each open() is one playback stream on the default output, over a
// connection to the server kept from one open() to the next while it is good.
// restart() and pause() flush and cork that stream rather than making a new
// one: a new stream costs PipeWire tens of milliseconds of silence.
//
// libpulse's main loop runs on the calling thread: awaitServer() waits in it
// until the server asks for more sound (by the stream's buffer attributes,
// once a quarter of what it holds has been played), so that the sink thread
// wakes when the server needs sound rather than to look. restart(), pause()
// and close() send their orders at once; the other calls only queue what they
// send, which goes at the next awaitServer(). The sink adds no thread and no
// wake-up of its own. The room it gives is a block of
// the memory it shares with the server, so that the sound is not copied
// again on its way there. Used from one thread only, but for interrupt() and
// wake().
//
// The stream names the program (application.*), its role (music, so that a
// role-based policy pauses it for a call) and what plays (media.name, from
// `controls`). The server's requests to cork and uncork it, and its volume as
// the server has it, go to `controls`; the program's wishes for volume and
// name come from there.
class PulseSoundSink : public SoundSink {
 public:
  // `answerWait`: how long open() waits for the server to answer or the
  // stream to start.
  explicit PulseSoundSink(OutputControls& controls,
                          std::chrono::milliseconds answerWait = std::chrono::seconds(1));
  ~PulseSoundSink() override;

  PulseSoundSink(const PulseSoundSink&) = delete;
  PulseSoundSink& operator=(const PulseSoundSink&) = delete;

  bool open(int64_t bufferBytes) override;
  void restart(bool dropHeld) override;
  void pause() override;
  void drain() override;
  std::span<std::byte> room(int64_t bytes) override;
  int64_t commit(int64_t bytes) override;
  int64_t processedUs() override;
  bool failed() const override;
  void close() override;
  void interrupt() override;
  void serve() override;
  bool asksForSound() const override { return loop_ != nullptr; }
  int64_t askedBytes() override;
  void awaitServer(const std::function<bool()>& woken, time_point until) override;
  void wake() override;

  // What the stream tells the desktop of the program.
  static constexpr const char* kApplicationName = "Sonavel";
  static constexpr const char* kApplicationId = "io.github.sonavel.Sonavel";
  static constexpr const char* kIconName = "sonavel";

 private:
  struct MainloopFree {
    void operator()(pa_mainloop* loop) const;
  };
  struct ContextEnd {
    void operator()(pa_context* context) const;
  };
  struct StreamEnd {
    void operator()(pa_stream* stream) const;
  };

  bool connected();
  bool connect();
  bool startStream(int64_t bufferBytes);
  // Handles what the server has sent, without waiting for more: runs
  // libpulse's loop, which changes the sink's state through its callbacks.
  void runPending();
  // Asks for the stream's timing when the last answer is too old to go on
  // from, unless an answer is on its way.
  void askForTiming(const pa_timing_info* last);
  // Has the server's state changes and requests for sound end awaitServer().
  void listenToStream();
  // Runs the loop until `ready` says yes (true) or no (false), or the wait is
  // up or interrupted.
  template <typename Ready>
  bool waitFor(Ready ready);
  // Sends an order to the stream without waiting for its answer.
  void order(pa_operation* operation);
  // Forgets a drain asked for: its answer would speak of sound since dropped
  // or of more sound written since.
  void forgetDrain();
  // Asks the server for the stream's volume; the answer goes to controls_.
  void askForVolume();
  void sendVolume(double volume);
  void sendName(const std::string& name);

  std::unique_ptr<pa_mainloop, MainloopFree> loop_;  // first: the others use it
  std::unique_ptr<pa_context, ContextEnd> context_;
  std::unique_ptr<pa_stream, StreamEnd> stream_;
  OutputControls& controls_;
  const std::chrono::milliseconds answerWait_;
  std::atomic<bool> interrupted_ = false;  // set from any thread
  bool corked_ = false;
  bool streamReady_ = false;  // started, not yet closed: its failure is worth telling
  // The drain asked for, until forgotten, and whether the server has said
  // that all written before it has been played.
  pa_operation* drain_ = nullptr;
  bool drained_ = false;
  int64_t writtenBytes_ = 0;   // to the stream since open() or restart()
  std::span<std::byte> room_;  // given by room(), not yet committed
  // The time played, worked out from the server's latest timing at each
  // processedUs(), which asks for the next when that one is old, so that
  // reading it costs no round trip to the server.
  int64_t playedUs_ = 0;
  bool timingAsked_ = false;
  // What ends an awaitServer(): the server asked for sound; the connection,
  // the stream or a drain changed state.
  bool asked_ = false;
  bool changed_ = false;
  // Only the first connection may have libpulse start a server, as the
  // desktop's settings allow; the tries while playing without sound never do.
  bool mayStartServer_ = true;
};
