#include "cdaudio/sound_output.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

SoundOutput::SoundOutput(AudioRingBuffer& ring, HeardPosition& heard) : ring_(ring), heard_(heard) {
  format_.setSampleRate(kSampleRate);
  format_.setChannelCount(2);
  format_.setChannelConfig(QAudioFormat::ChannelConfigStereo);
  format_.setSampleFormat(QAudioFormat::Int16);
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
  Clock::time_point nextFeed;  // while a sink is open
  std::unique_lock lock(mailboxMutex_);
  for (;;) {
    const auto woken = [this] { return shutDownWanted_ || order_.serial != takenSerial_; };
    if (sink_) {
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
      closeSink();
      if (order->play) {
        start(*order);
      }
    }
    if (sink_) {
      nextFeed = feed();
    }
    lock.lock();
  }
  lock.unlock();
  closeSink();
  lock.lock();
  finished_ = true;
  wake_.notify_all();
}

void SoundOutput::start(const Order& order) {
  if (!heard_.current(order.generation)) {
    return;  // a later play or stop has already replaced this one
  }
  generation_ = order.generation;
  fromMs_ = order.fromMs;
  endMs_ = order.endMs;
  writtenBytes_ = 0;
  lastProcessedUs_ = -1;
  idleTicks_ = 0;

  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    loseSound();
    return;
  }
  sink_ = std::make_unique<QAudioSink>(device, format_);
  sink_->setBufferSize(static_cast<qsizetype>(kSampleRate) * kBytesPerFrame * kLeadMs / 1000);
  input_ = sink_->start();
  if (!input_ || sink_->error() != QAudio::NoError) {
    loseSound();
    return;
  }
  reportedSilence_ = false;
}

SoundOutput::Clock::time_point SoundOutput::feed() {
  const auto now = Clock::now();
  const QAudio::Error error = sink_->error();
  if (sink_->state() == QAudio::StoppedState || error == QAudio::OpenError ||
      error == QAudio::IOError || error == QAudio::FatalError) {
    loseSound();  // the sound server went away
    return now;
  }

  const int64_t bytesPerSecond = static_cast<int64_t>(kSampleRate) * kBytesPerFrame;
  const int64_t processedUs = sink_->processedUSecs();
  const int64_t queuedUs = writtenBytes_ * kMicrosPerSecond / bytesPerSecond - processedUs;
  const int64_t wantedFrames = (kLeadMs * 1000 - queuedUs) * kSampleRate / kMicrosPerSecond;
  bool shortOfSound = false;
  if (wantedFrames > 0) {
    const auto wanted = static_cast<std::size_t>(wantedFrames * kBytesPerFrame);
    const std::size_t held = pending_.size();
    if (held < wanted) {
      pending_.resize(wanted);
      const std::size_t taken = ring_.read(
          generation_, std::as_writable_bytes(std::span(pending_).subspan(held, wanted - held)));
      pending_.resize(held + taken);
      shortOfSound = held + taken < wanted;
    }
    const qint64 accepted =
        input_->write(pending_.data(), static_cast<qint64>(std::min(wanted, pending_.size())));
    if (accepted > 0) {
      writtenBytes_ += accepted;
      pending_.erase(pending_.begin(), pending_.begin() + accepted);
    }
  }

  // The end of the disc has been heard once the server has played everything
  // written: the played time stands still with nothing more to come.
  idleTicks_ = processedUs == lastProcessedUs_ ? idleTicks_ + 1 : 0;
  lastProcessedUs_ = processedUs;
  const bool allWritten = ring_.drained(generation_) && pending_.empty();
  const bool ended =
      allWritten && (processedUs * bytesPerSecond >= writtenBytes_ * kMicrosPerSecond ||
                     idleTicks_ >= kEndIdleTicks);
  const int32_t heard =
      ended ? endMs_
            : static_cast<int32_t>(std::min<int64_t>(fromMs_ + processedUs / 1000, endMs_));
  if (!heard_.report(generation_, heard) || ended) {
    closeSink();
  }
  return now + (shortOfSound && !allWritten ? kFillingTick : kTick);
}

void SoundOutput::loseSound() {
  closeSink();
  if (heard_.loseSound(generation_) && !reportedSilence_) {
    std::fprintf(stderr, "sonavel: no sound output; playing on without sound\n");
    reportedSilence_ = true;
  }
}

void SoundOutput::closeSink() {
  input_ = nullptr;
  pending_.clear();
  if (sink_) {
    // Stopping drops what the server still holds. The sink delivers this
    // thread's queued calls while it is destroyed, which is safe here: the
    // loop is never inside one of them.
    sink_->stop();
    sink_.reset();
  }
}
