// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sound_output.h"

#include <pthread.h>

#include <chrono>
#include <optional>
#include <utility>

SoundOutput::SoundOutput(AudioRingBuffer& ring, HeardPosition& heard,
                         std::unique_ptr<SoundSink> sink)
    : sink_(std::move(sink)), feeder_(ring, heard, *sink_), thread_([this] { run(); }) {}

SoundOutput::~SoundOutput() {
  {
    const std::lock_guard lock(mailboxMutex_);
    shutDownWanted_ = true;
  }
  wake_.notify_all();
  // The thread may be waiting for a server that accepted the connection and
  // never answers; the caller (the GUI thread) must not wait that long.
  sink_->interrupt();
  thread_.join();
}

void SoundOutput::play(uint64_t generation, int32_t fromMs, int32_t endMs) {
  post({0, true, generation, fromMs, endMs});
}

void SoundOutput::stop() {
  post({});
}

void SoundOutput::nudge() {
  {
    const std::lock_guard lock(mailboxMutex_);
    nudged_ = true;
  }
  wake_.notify_all();
  sink_->wake();
}

void SoundOutput::post(const Order& order) {
  {
    const std::lock_guard lock(mailboxMutex_);
    order_ = order;
    order_.serial = ++posted_;
  }
  wake_.notify_all();
  sink_->wake();
}

void SoundOutput::run() {
  // Named for whoever looks at the threads (top -H, the benchmarks).
  pthread_setname_np(pthread_self(), "sonavel-sink");
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextFeed;  // while the feeder plays
  std::unique_lock lock(mailboxMutex_);
  for (;;) {
    const auto woken = [this] {
      return shutDownWanted_ || nudged_ || order_.serial != takenSerial_;
    };
    if (!woken() && sink_->asksForSound()) {
      // Until an order, the feeder's next look or the server's request for
      // more sound, listening to the server; post() wakes the sink.
      const SoundSink::time_point until =
          feeder_.playing() ? nextFeed : SoundSink::time_point::max();
      lock.unlock();
      sink_->awaitServer(
          [this, &woken] {
            const std::lock_guard relock(mailboxMutex_);
            return woken();
          },
          until);
      lock.lock();
    } else if (feeder_.playing()) {
      wake_.wait_until(lock, nextFeed, woken);
    } else {
      wake_.wait(lock, woken);
    }
    if (shutDownWanted_) {
      break;
    }
    nudged_ = false;
    std::optional<Order> order;
    if (order_.serial != takenSerial_) {
      order = order_;
      takenSerial_ = order_.serial;
    }
    lock.unlock();

    if (order) {
      if (order->play) {
        feeder_.start(order->generation, order->fromMs, order->endMs, Clock::now());
      } else {
        feeder_.stop();
      }
    }
    sink_->serve();
    if (feeder_.playing()) {
      nextFeed = feeder_.feed(Clock::now());
    }
    lock.lock();
  }
  lock.unlock();
  feeder_.stop();
}
