// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cdaudio/disc/disc_source.h"

// A disc of two one-second audio tracks whose reads hang, like a drive's
// retries on a scratch, until the test lets them go. It notes a close() that
// comes while a read is still under way.
class BlockingDiscSource : public DiscSource {
 public:
  std::optional<DiscToc> open() override {
    return DiscToc::fromTracks({{0, true}, {75, true}}, 150);
  }

  void close() override {
    const std::lock_guard lock(mutex_);
    closedWhileReading_ = closedWhileReading_ || reading_;
    ++closes_;
  }

  bool present() override { return present_; }

  bool readAudioSectors(int32_t, std::span<std::byte>) override {
    std::unique_lock lock(mutex_);
    reading_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return readsLetGo_; });
    reading_ = false;
    return false;
  }

  void takeOut() { present_ = false; }

  // Waits, at most `limit`, until a read hangs; true if one does.
  bool waitForAHangingRead(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return reading_; });
  }

  // Lets every read, now and later, return at once.
  void letReadsGo() {
    const std::lock_guard lock(mutex_);
    readsLetGo_ = true;
    changed_.notify_all();
  }

  bool closedWhileReading() const {
    const std::lock_guard lock(mutex_);
    return closedWhileReading_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> present_ = true;
  bool reading_ = false;
  bool readsLetGo_ = false;
  bool closedWhileReading_ = false;
  int closes_ = 0;
};
