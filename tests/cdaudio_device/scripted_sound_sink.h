// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "cdaudio/sound/sound_sink.h"

// A sound output that plays only when the test moves its clock, with switches
// for the ways a real one goes wrong: no output to open, a stall, a server lost
// once a given amount has been played, less room than asked for. It keeps every
// byte it was given, in order, and counts how often it was opened, restarted and
// drained.
class ScriptedSoundSink : public SoundSink {
 public:
  // Bytes of `ms` of sound, in whole frames.
  static constexpr int64_t bytesOf(int64_t ms) { return ms * kSampleRate / 1000 * kBytesPerFrame; }

  // --- the clock: plays up to `ms` of what is queued, unless stalled
  void play(int64_t ms) {
    if (!open_ || paused_ || stalled_ || failed()) {
      return;
    }
    playedBytes_ = std::min(playedBytes_ + bytesOf(ms), writtenBytes_);
  }

  // --- faults
  void setNoOutput(bool none) { noOutput_ = none; }
  void setStalled(bool stalled) { stalled_ = stalled; }
  // The server goes away once this much of the open sink's sound has been
  // played (0: at once); a later open() has it back.
  void loseServerAfter(int64_t playedMs) { loseAfterBytes_ = bytesOf(playedMs); }
  // Each room holds at most this many bytes.
  void roomForAtMost(int64_t bytes) { roomLimit_ = bytes; }
  // The sink asks for sound as a server does, for this many bytes until given
  // them; unasked, the feeder alone decides.
  void askFor(int64_t bytes) {
    asks_ = true;
    askedBytes_ = bytes;
  }

  // --- what happened
  bool isOpen() const { return open_; }
  bool isPaused() const { return paused_; }
  int opens() const { return opens_; }
  int restarts() const { return restarts_; }
  int drains() const { return drains_; }
  // Restarts that dropped what the sink held.
  int droppingRestarts() const { return droppingRestarts_; }
  int openAttempts() const { return openAttempts_; }
  int64_t bufferBytes() const { return bufferBytes_; }
  int64_t queuedBytes() const { return writtenBytes_ - playedBytes_; }
  // Everything written since the first open, across reopenings.
  const std::vector<char>& received() const { return received_; }

  // --- SoundSink
  bool open(int64_t bufferBytes) override {
    ++openAttempts_;
    if (noOutput_) {
      return false;
    }
    ++opens_;
    open_ = true;
    paused_ = false;
    bufferBytes_ = bufferBytes;
    writtenBytes_ = 0;
    playedBytes_ = 0;
    loseAfterBytes_.reset();
    return true;
  }
  void restart(bool dropHeld) override {
    ++restarts_;
    droppingRestarts_ += dropHeld ? 1 : 0;
    paused_ = false;
    writtenBytes_ = 0;
    playedBytes_ = 0;
  }
  void drain() override { ++drains_; }
  void pause() override {
    paused_ = true;
    writtenBytes_ = playedBytes_;  // what it held is dropped
  }
  std::span<std::byte> room(int64_t bytes) override {
    // Full at the buffer's size, unless it asks for more.
    const int64_t free = std::max(bufferBytes_ - queuedBytes(), askedBytes_);
    room_.assign(
        static_cast<std::size_t>(std::max<int64_t>(0, std::min({bytes, free, roomLimit_}))),
        std::byte{0});
    return room_;
  }
  int64_t commit(int64_t bytes) override {
    const auto taken = static_cast<std::size_t>(std::clamp<int64_t>(bytes, 0, ssize(room_)));
    for (std::size_t i = 0; i < taken; ++i) {
      received_.push_back(static_cast<char>(room_[i]));
    }
    room_.clear();
    writtenBytes_ += static_cast<int64_t>(taken);
    askedBytes_ = std::max<int64_t>(askedBytes_ - static_cast<int64_t>(taken), 0);
    return static_cast<int64_t>(taken);
  }
  int64_t processedUs() override {
    return playedBytes_ * 1'000'000 / (int64_t{kSampleRate} * kBytesPerFrame);
  }
  bool failed() const override { return loseAfterBytes_ && playedBytes_ >= *loseAfterBytes_; }
  void close() override { open_ = false; }
  void interrupt() override {}
  // The feeder, which this stands in for, neither serves nor waits for a server.
  void serve() override {}
  void awaitServer(const std::function<bool()>&, time_point) override {}
  bool asksForSound() const override { return asks_; }
  int64_t askedBytes() override { return askedBytes_; }
  void wake() override {}

 private:
  bool open_ = false;
  bool paused_ = false;
  int opens_ = 0;
  int restarts_ = 0;
  int drains_ = 0;
  int droppingRestarts_ = 0;
  int openAttempts_ = 0;
  bool noOutput_ = false;
  bool stalled_ = false;
  std::optional<int64_t> loseAfterBytes_;
  int64_t roomLimit_ = std::numeric_limits<int64_t>::max();
  bool asks_ = false;
  int64_t askedBytes_ = 0;
  std::vector<std::byte> room_;  // given, not yet committed
  int64_t bufferBytes_ = 0;
  int64_t writtenBytes_ = 0;
  int64_t playedBytes_ = 0;
  std::vector<char> received_;
};
