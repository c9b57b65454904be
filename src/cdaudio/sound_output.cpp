#include "cdaudio/sound_output.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <optional>
#include <utility>

SoundOutput::SoundOutput(AudioRingBuffer& ring, HeardPosition& heard,
                         std::unique_ptr<SoundSink> sink)
    : sink_(std::move(sink)), feeder_(ring, heard, *sink_) {
  // A QThread rather than a plain thread: Qt's sink registers its timer with
  // the thread's event dispatcher, which only a QThread has.
  thread_.reset(QThread::create([this] { run(); }));
  thread_->setObjectName(QStringLiteral("sonavel-sink"));
  thread_->start();
}

SoundOutput::~SoundOutput() {
  std::unique_lock lock(mailboxMutex_);
  shutDownWanted_ = true;
  wake_.notify_all();
  // Told through our own lock, so that all the thread did is seen as done
  // before the members go; then the thread itself is let go.
  wake_.wait(lock, [this] { return finished_; });
  lock.unlock();
  thread_->wait();
}

void SoundOutput::play(uint64_t generation, int32_t fromMs, int32_t endMs) {
  post({0, true, generation, fromMs, endMs});
}

void SoundOutput::stop() {
  post({});
}

void SoundOutput::post(const Order& order) {
  {
    const std::lock_guard lock(mailboxMutex_);
    order_ = order;
    order_.serial = ++posted_;
  }
  wake_.notify_all();
}

void SoundOutput::run() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextFeed;  // while the feeder plays
  std::unique_lock lock(mailboxMutex_);
  for (;;) {
    const auto woken = [this] { return shutDownWanted_ || order_.serial != takenSerial_; };
    if (feeder_.playing()) {
      wake_.wait_until(lock, nextFeed, woken);
    } else {
      wake_.wait(lock, woken);
    }
    if (shutDownWanted_) {
      break;
    }
    std::optional<Order> order;
    if (order_.serial != takenSerial_) {
      order = order_;
      takenSerial_ = order_.serial;
    }
    lock.unlock();

    // Qt's sound code on this thread works by queued calls and timers: the
    // sink hears of its state and of a lost server that way, and the
    // connection to the server tries again by a timer. They are run here,
    // before the sink is looked at, without waiting for more.
    QCoreApplication::processEvents();
    if (order) {
      feeder_.stop();
      if (order->play) {
        feeder_.start(order->generation, order->fromMs, order->endMs, Clock::now());
      }
    }
    if (feeder_.playing()) {
      nextFeed = feeder_.feed(Clock::now());
    }
    lock.lock();
  }
  lock.unlock();
  feeder_.stop();
  lock.lock();
  finished_ = true;
  wake_.notify_all();
}
