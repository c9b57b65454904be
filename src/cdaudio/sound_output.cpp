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
#include <utility>

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

SoundOutput::SoundOutput(AudioRingBuffer& ring, HeardPosition& heard,
                         std::shared_ptr<SoundServerConnection> server)
    : ring_(ring), heard_(heard), server_(std::move(server)) {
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
    if (sink_ || onClock_) {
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
      onClock_ = false;
      if (order->play) {
        start(*order);
      }
    }
    if (sink_) {
      nextFeed = feed();
    } else if (onClock_) {
      nextFeed = followClock();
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
  takenBytes_ = 0;
  if (!openSink()) {
    loseSound();
  }
}

bool SoundOutput::openSink() {
  // Qt is not asked for an output before a server has answered: see
  // SoundServerConnection.
  if (!server_->qtConnected()) {
    return false;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    return false;
  }
  writtenBytes_ = 0;
  lastProcessedUs_ = -1;
  idleTicks_ = 0;
  sinkFromMs_ = ringMs();
  sink_ = std::make_unique<QAudioSink>(device, format_);
  sink_->setBufferSize(static_cast<qsizetype>(kSampleRate) * kBytesPerFrame * kLeadMs / 1000);
  input_ = sink_->start();
  if (!input_ || sink_->error() != QAudio::NoError) {
    closeSink();
    return false;
  }
  return true;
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
      takenBytes_ += static_cast<int64_t>(taken);
      shortOfSound = held + taken < wanted;
    }
    const qint64 accepted =
        input_->write(pending_.data(), static_cast<qint64>(std::min(wanted, pending_.size())));
    if (accepted > 0) {
      writtenBytes_ += accepted;
      pending_.erase(pending_.begin(), pending_.begin() + accepted);
    }
  }

  if (processedUs > 0) {
    reportedSilence_ = false;  // sound is heard: a later loss is told again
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
            : static_cast<int32_t>(std::min<int64_t>(sinkFromMs_ + processedUs / 1000, endMs_));
  if (!heard_.report(generation_, heard) || ended) {
    closeSink();
  }
  return now + (shortOfSound && !allWritten ? kFillingTick : kTick);
}

SoundOutput::Clock::time_point SoundOutput::followClock() {
  const auto now = Clock::now();
  if (!heard_.current(generation_)) {
    onClock_ = false;  // an order replacing this generation is on its way
    return now;
  }
  const int32_t clockMs = heard_.ms();
  const int64_t playedBytes = (static_cast<int64_t>(clockMs - fromMs_) * kBytesPerSecond / 1000) /
                              kBytesPerFrame * kBytesPerFrame;
  if (playedBytes > takenBytes_) {
    dropped_.resize(static_cast<std::size_t>(playedBytes - takenBytes_));
    takenBytes_ += static_cast<int64_t>(ring_.read(generation_, dropped_));
  }
  if (clockMs >= endMs_) {
    onClock_ = false;  // the clock has played the disc to its end
    return now;
  }
  if (now >= nextSoundTry_) {
    nextSoundTry_ = now + kSoundRetry;
    if (openSink()) {
      heard_.regainSound(generation_, sinkFromMs_);
      return now;
    }
  }
  return now + kTick;
}

int32_t SoundOutput::ringMs() const {
  return fromMs_ + static_cast<int32_t>(takenBytes_ * 1000 / kBytesPerSecond);
}

void SoundOutput::loseSound() {
  closeSink();
  onClock_ = true;
  nextSoundTry_ = Clock::now() + kSoundRetry;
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
