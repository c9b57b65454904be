#include "cdaudio/sound_output.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>
#include <span>

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

SoundOutput::SoundOutput(AudioRingBuffer& ring, HeardPosition& heard) : ring_(ring), heard_(heard) {
  format_.setSampleRate(kSampleRate);
  format_.setChannelCount(2);
  format_.setChannelConfig(QAudioFormat::ChannelConfigStereo);
  format_.setSampleFormat(QAudioFormat::Int16);
}

SoundOutput::~SoundOutput() = default;

void SoundOutput::play(uint64_t generation, int32_t fromMs, int32_t endMs) {
  post({0, true, generation, fromMs, endMs});
}

void SoundOutput::stop() {
  post({});
}

void SoundOutput::shutDown() {
  std::unique_lock lock(mailboxMutex_);
  shutDownWanted_ = true;
  lock.unlock();
  QMetaObject::invokeMethod(this, "takeOrders", Qt::QueuedConnection);
  lock.lock();
  closed_.wait(lock, [this] { return isClosed_; });
}

void SoundOutput::post(const Order& order) {
  {
    const std::lock_guard lock(mailboxMutex_);
    order_ = order;
    order_.serial = ++posted_;
  }
  // The call carries nothing: the order waits in the mailbox.
  QMetaObject::invokeMethod(this, "takeOrders", Qt::QueuedConnection);
}

void SoundOutput::takeOrders() {
  std::unique_lock lock(mailboxMutex_);
  if (shutDownWanted_) {
    closeSink();
    isClosed_ = true;
    // Told under the lock: the waiting thread may destroy this object as soon
    // as it has the lock back.
    closed_.notify_all();
    return;
  }
  if (order_.serial == takenSerial_) {
    return;  // already carried out
  }
  const Order order = order_;
  takenSerial_ = order.serial;
  lock.unlock();

  closeSink();
  if (order.play) {
    start(order);
  }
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
  tickTimer_ = startTimer(kTickMs, Qt::CoarseTimer);
  feed();
}

void SoundOutput::timerEvent(QTimerEvent* event) {
  if (event->timerId() == tickTimer_) {
    feed();
  }
}

void SoundOutput::feed() {
  if (!sink_) {
    return;
  }
  const QAudio::Error error = sink_->error();
  if (sink_->state() == QAudio::StoppedState || error == QAudio::OpenError ||
      error == QAudio::IOError || error == QAudio::FatalError) {
    loseSound();  // the sound server went away
    return;
  }

  const int64_t bytesPerSecond = static_cast<int64_t>(kSampleRate) * kBytesPerFrame;
  const int64_t processedUs = sink_->processedUSecs();
  const int64_t queuedUs = writtenBytes_ * kMicrosPerSecond / bytesPerSecond - processedUs;
  const int64_t wantedFrames = (kLeadMs * 1000 - queuedUs) * kSampleRate / kMicrosPerSecond;
  if (wantedFrames > 0) {
    const auto wanted = static_cast<std::size_t>(wantedFrames * kBytesPerFrame);
    const std::size_t held = pending_.size();
    if (held < wanted) {
      pending_.resize(wanted);
      const std::size_t taken = ring_.read(
          generation_, std::as_writable_bytes(std::span(pending_).subspan(held, wanted - held)));
      pending_.resize(held + taken);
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
}

void SoundOutput::loseSound() {
  closeSink();
  if (heard_.loseSound(generation_) && !reportedSilence_) {
    std::fprintf(stderr, "sonavel: no sound output; playing on without sound\n");
    reportedSilence_ = true;
  }
}

void SoundOutput::closeSink() {
  if (tickTimer_ != 0) {
    killTimer(tickTimer_);
    tickTimer_ = 0;
  }
  input_ = nullptr;
  pending_.clear();
  if (sink_) {
    // Closing drops what the server still holds. Qt's sink runs the thread's
    // events while it is destroyed, so it is destroyed from the event loop,
    // never inside a call that may be handling one.
    QAudioSink* sink = sink_.release();
    sink->stop();
    sink->deleteLater();
  }
}
