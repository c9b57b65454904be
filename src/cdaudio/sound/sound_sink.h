// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Where the sink thread puts the sound: CD audio (16-bit little-endian stereo
// at 44.1 kHz) pushed into an output that plays it. Used from one thread only.
class SoundSink {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kBytesPerFrame = 4;

  virtual ~SoundSink() = default;

  // Opens the default output holding at most `bufferBytes`, playing what is
  // committed; false when there is no output to open (no sound server, no
  // device, or it failed to start).
  virtual bool open(int64_t bufferBytes) = 0;
  // Plays what is committed from now on, on the same output: processedUs()
  // counts from here. Cheaper than opening a new one, which some servers take
  // tens of milliseconds to set up. With `dropHeld` what the output still
  // holds is dropped; without it, what it holds after a drain() (the last
  // moments of the disc, when they are not played yet) is played first.
  virtual void restart(bool dropHeld) = 0;
  // Silence at once: drops what the open output holds and keeps it open,
  // paused, for the next restart().
  virtual void pause() = 0;
  // Nothing follows what is committed until the next restart(): the output
  // plays all it holds to its last frame.
  virtual void drain() = 0;
  // Room in the output for up to `bytes`, in whole frames, for the caller to
  // fill in place; empty when the output takes nothing now. Each room is
  // followed by commit() before the next.
  virtual std::span<std::byte> room(int64_t bytes) = 0;
  // Hands over the first `bytes` (whole frames) of the room last given, now
  // filled; returns how many the output took: all of them, or none.
  virtual int64_t commit(int64_t bytes) = 0;
  // Microseconds of sound played since open() or restart(). Not const: the
  // output may handle what its server sent meanwhile.
  virtual int64_t processedUs() = 0;
  // Whether the open output has stopped by itself or failed: the sound server
  // went away.
  virtual bool failed() const = 0;
  // Drops what the output still holds and closes it; nothing if not open.
  virtual void close() = 0;
  // Hands the server what the program wants of the stream (its volume and
  // name), without waiting.
  virtual void serve() = 0;
  // Whether the output says itself when it wants more sound (askedBytes()
  // and the end of awaitServer() tell), so that the caller need not look.
  virtual bool asksForSound() const = 0;
  // How much sound the output has asked for and not yet been given; 0 when
  // it does not ask.
  virtual int64_t askedBytes() = 0;
  // Takes in what the server says until it asks for sound, the open output
  // fails or finishes draining, wake() is called, or `until` comes; with
  // `until` at time_point::max() (for the time the sink thread has nothing to
  // play), until the
  // server says anything at all or wake() is called, for ever without a
  // connection. `woken` is asked once each wait is set up: a wake() before
  // that may be lost, so the caller says whether there was one.
  using time_point = std::chrono::steady_clock::time_point;
  virtual void awaitServer(const std::function<bool()>& woken, time_point until) = 0;
  // From any thread: ends the current awaitServer(), or one about to wait.
  virtual void wake() = 0;
  // From any thread: ends at once any wait for the server that the sink's
  // thread is in, or enters from now on, as if the server did not answer. For
  // the end of that thread, which must not wait for a server that is hung.
  virtual void interrupt() = 0;
};
