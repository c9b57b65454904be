#pragma once

#include <cstddef>
#include <memory>

#include "cdaudio/audio_ring_buffer.h"
#include "cdaudio/disc_source.h"
#include "cdaudio/heard_position.h"
#include "cdaudio/monotonic_clock.h"
#include "cdaudio/playback_transport.h"
#include "cdaudio/sector_reader.h"
#include "cdaudio/sound_output.h"

// Plays the disc through the desktop's sound server.
//
// A reader thread reads the disc into a bounded ring buffer; a sink thread moves
// it into the sound server's default output. The calls here come from the
// GUI thread and never wait for either: they start a new generation of the ring
// (which makes both threads drop what they hold) and post the change to the
// sink thread. Only waitUntilReleased() waits for the disc, and release() for
// the sink thread to end.
class SoundTransport : public PlaybackTransport {
 public:
  // Reads `disc`, which must outlive the transport.
  SoundTransport(DiscSource& disc, std::shared_ptr<const MonotonicClock> clock);
  ~SoundTransport() override;

  SoundTransport(const SoundTransport&) = delete;
  SoundTransport& operator=(const SoundTransport&) = delete;

  void play(const DiscToc& toc, int32_t fromMs) override;
  void stop() override;
  void release() override;
  void waitUntilReleased() override;
  int32_t heardPositionMs() const override;

  // About 1.3 s of sound: the reader stays that far ahead of the sink and
  // refills it a third at a time.
  static constexpr std::size_t kRingBytes = 96 * DiscSource::kSectorBytes;

 private:
  AudioRingBuffer ring_;
  HeardPosition heard_;
  SectorReader reader_;
  std::unique_ptr<SoundOutput> output_;  // from the first "play" until release()
};
