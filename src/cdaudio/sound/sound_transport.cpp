// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sound_transport.h"

#include <utility>

#include "cdaudio/sound/pulse_sound_sink.h"

SoundTransport::SoundTransport(DiscSource& disc, std::shared_ptr<const MonotonicClock> clock,
                               DeEmphasis deEmphasis)
    : deEmphasis_(deEmphasis), ring_(kRingBytes), heard_(std::move(clock)), reader_(disc, ring_) {}

SoundTransport::~SoundTransport() {
  release();
  waitUntilReleased();
}

void SoundTransport::play(const DiscToc& toc, int32_t fromMs) {
  if (!output_) {
    output_ =
        std::make_unique<SoundOutput>(ring_, heard_, std::make_unique<PulseSoundSink>(controls_));
  }
  const uint64_t generation = ring_.reset();
  heard_.begin(generation, toc, fromMs);
  reader_.read(generation, deEmphasis_ == DeEmphasis::kOn ? toc : toc.withoutPreEmphasis(),
               toc.lsnAtMs(fromMs), SectorReader::Reach::kRound);
  output_->play(generation, fromMs, SinkFeeder::kNoEnd);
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

bool SoundTransport::playOnIntoTheRound() {
  return output_ && heard_.playOnIntoTheRound();
}

double SoundTransport::volume() const {
  return controls_.volume();
}

void SoundTransport::setVolume(double volume) {
  controls_.wantVolume(volume);
  if (output_) {
    output_->nudge();
  }
}

void SoundTransport::setSoundName(std::string name) {
  controls_.wantName(std::move(name));
  if (output_) {
    output_->nudge();
  }
}

OutputControls::Request SoundTransport::takeServerRequest() {
  return controls_.takeRequest();
}
