// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sink_feeder.h"

#include <algorithm>
#include <span>

#include "common/log_categories.h"

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

SinkFeeder::SinkFeeder(AudioRingBuffer& ring, HeardPosition& heard, SoundSink& sink)
    : ring_(ring), heard_(heard), sink_(sink) {}

void SinkFeeder::start(uint64_t generation, int32_t fromMs, int32_t endMs, time_point now) {
  if (!heard_.current(generation)) {
    stop();  // a later play or stop has already replaced this one
    return;
  }
  generation_ = generation;
  fromMs_ = fromMs;
  endMs_ = endMs;
  takenBytes_ = 0;
  onClock_ = false;
  if (sinkOpen_ && !sink_.failed()) {
    restartSink();
  } else if (!openSink()) {
    loseSound(now);
  }
}

void SinkFeeder::stop() {
  pauseSink();
  onClock_ = false;
}

SinkFeeder::time_point SinkFeeder::feed(time_point now) {
  if (sounding_) {
    return topUp(now);
  }
  if (onClock_) {
    return followClock(now);
  }
  return now;
}

bool SinkFeeder::openSink() {
  closeSink();
  beginSinkCount();
  sinkOpen_ = sink_.open(kBytesPerSecond * kLeadMs / 1000);
  sounding_ = sinkOpen_;
  return sinkOpen_;
}

void SinkFeeder::restartSink() {
  // After the end of the disc the sink may still play its last moments: the
  // next sound follows them rather than cutting them off.
  const bool dropHeld = !heardToEnd_;
  beginSinkCount();
  sink_.restart(dropHeld);
  sounding_ = true;
}

void SinkFeeder::beginSinkCount() {
  writtenBytes_ = 0;
  drainAsked_ = false;
  heardToEnd_ = false;
  lastProcessedUs_ = -1;
  sinkFromMs_ = ringMs();
}

void SinkFeeder::pauseSink() {
  heardToEnd_ = false;
  if (sounding_) {
    sink_.pause();
    sounding_ = false;
  }
}

SinkFeeder::time_point SinkFeeder::topUp(time_point now) {
  if (sink_.failed()) {
    loseSound(now);  // the sound server went away
    return now;
  }

  const int64_t processedUs = sink_.processedUs();
  const int64_t queuedUs = writtenBytes_ * kMicrosPerSecond / kBytesPerSecond - processedUs;
  const int64_t wantedFrames =
      (int64_t{kLeadMs} * 1000 - queuedUs) * SoundSink::kSampleRate / kMicrosPerSecond;
  // The sink's own count of what it holds leaves out what its output holds,
  // so it may ask for more than the lead.
  const int64_t wanted =
      std::max(wantedFrames * SoundSink::kBytesPerFrame,
               sink_.askedBytes() / SoundSink::kBytesPerFrame * SoundSink::kBytesPerFrame);
  bool shortOfSound = false;
  if (wanted > 0) {
    // Straight from the ring into the sink's room: what the ring has not got
    // yet, or the sink has no room for, stays where it is for the next call.
    const std::span<std::byte> room = sink_.room(wanted);
    const std::size_t taken = ring_.read(generation_, room);
    takenBytes_ += static_cast<int64_t>(taken);
    writtenBytes_ += sink_.commit(static_cast<int64_t>(taken));
    shortOfSound = !room.empty() && taken < room.size();
  }

  if (processedUs > 0) {
    reportedSilence_ = false;  // sound is heard: a later loss is told again
  }
  // The end of the disc has been heard once the server has played everything
  // written: the played time stands still with nothing more to come.
  if (processedUs != lastProcessedUs_) {
    lastProcessedUs_ = processedUs;
    movedAt_ = now;
  }
  const bool allWritten = ring_.drained(generation_);
  if (allWritten && !drainAsked_) {
    // Some servers (PipeWire's) hold back the last part of a period until
    // more sound comes, unless told that none will.
    sink_.drain();
    drainAsked_ = true;
  }
  const bool ended =
      allWritten && (processedUs * kBytesPerSecond >= writtenBytes_ * kMicrosPerSecond ||
                     now - movedAt_ >= kEndIdleTicks * kTick);
  const int32_t heard =
      ended ? endMs_
            : static_cast<int32_t>(std::min<int64_t>(sinkFromMs_ + processedUs / 1000, endMs_));
  const auto queuedTo = static_cast<int32_t>(
      std::min<int64_t>(sinkFromMs_ + writtenBytes_ * 1000 / kBytesPerSecond, endMs_));
  if (!heard_.report(generation_, heard, std::max(heard, queuedTo)) || ended) {
    if (!ended && heard_.current(generation_)) {
      // The sound past the disc's end was not played on: it stops here.
      pauseSink();
      return now;
    }
    // The sink plays out whatever it may still hold; the next order pauses or
    // restarts it.
    sounding_ = false;
    heardToEnd_ = ended;
    return now;
  }
  if (heard_.pastTheEnd()) {
    // Look often while the sound past the disc's end waits to be played on.
    return now + kTick;
  }
  if (shortOfSound && !allWritten) {
    return now + kFillingTick;
  }
  if (allWritten) {
    // The end is heard when the last of it is played: look then, not a whole
    // tick later, so that what follows the disc's end starts at once.
    const auto unplayed =
        std::chrono::microseconds(writtenBytes_ * kMicrosPerSecond / kBytesPerSecond - processedUs);
    return now + std::clamp<std::chrono::nanoseconds>(unplayed, kFillingTick, kTick);
  }
  // A sink that asks for sound wakes the thread when it needs it.
  return now + (sink_.asksForSound() ? kAskedTick : kTick);
}

SinkFeeder::time_point SinkFeeder::followClock(time_point now) {
  if (!heard_.current(generation_)) {
    onClock_ = false;  // an order replacing this generation is on its way
    return now;
  }
  const int32_t clockMs = heard_.soundMs();
  const int64_t playedBytes = (static_cast<int64_t>(clockMs - fromMs_) * kBytesPerSecond / 1000) /
                              SoundSink::kBytesPerFrame * SoundSink::kBytesPerFrame;
  if (playedBytes > takenBytes_) {
    dropped_.resize(static_cast<std::size_t>(playedBytes - takenBytes_));
    takenBytes_ += static_cast<int64_t>(ring_.read(generation_, dropped_));
  }
  if (clockMs >= endMs_ || heard_.pastTheEnd()) {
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

int32_t SinkFeeder::ringMs() const {
  return fromMs_ + static_cast<int32_t>(takenBytes_ * 1000 / kBytesPerSecond);
}

void SinkFeeder::loseSound(time_point now) {
  closeSink();
  onClock_ = true;
  nextSoundTry_ = now + kSoundRetry;
  if (heard_.loseSound(generation_) && !reportedSilence_) {
    qCWarning(sonavelSound, "sonavel: no sound output; playing on without sound");
    reportedSilence_ = true;
  }
}

void SinkFeeder::closeSink() {
  if (sinkOpen_) {
    sink_.close();
    sinkOpen_ = false;
  }
  sounding_ = false;
}
