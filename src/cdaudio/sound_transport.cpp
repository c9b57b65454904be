#include "cdaudio/sound_transport.h"

#include <utility>

#include "cdaudio/pulse_sound_sink.h"

SoundTransport::SoundTransport(DiscSource& disc, std::shared_ptr<const MonotonicClock> clock)
    : ring_(kRingBytes), heard_(std::move(clock)), reader_(disc, ring_) {}

SoundTransport::~SoundTransport() {
  release();
  waitUntilReleased();
}

void SoundTransport::play(const DiscToc& toc, int32_t fromMs) {
  if (!output_) {
    output_ = std::make_unique<SoundOutput>(ring_, heard_, std::make_unique<PulseSoundSink>());
  }
  const uint64_t generation = ring_.reset();
  heard_.begin(generation, toc, fromMs);
  reader_.read(generation, toc, toc.lsnAtMs(fromMs));
  output_->play(generation, fromMs, toc.lengthMs());
}

void SoundTransport::stop() {
  heard_.freeze(ring_.reset());
  if (output_) {
    output_->stop();
  }
}

void SoundTransport::release() {
  heard_.freeze(ring_.reset());
  reader_.letGo();
  output_.reset();
}

void SoundTransport::waitUntilReleased() {
  reader_.halt();
}

int32_t SoundTransport::heardPositionMs() const {
  return heard_.ms();
}
