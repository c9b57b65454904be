// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who owns what on the device's sound path, and which lock guards what is shared.
//
// | thread                 | owns, alone                                                |
// |------------------------|------------------------------------------------------------|
// | GUI (every handler)    | DiscTransportCdAudioDevice's state; the calls into         |
// |                        | SoundTransport; SoundOutput's life (the sink thread's)     |
// | reader (SectorReader)  | the disc's reads and presence checks; the ring's Room      |
// |                        | until its commit() or its drop                             |
// | sink (SoundOutput)     | the SoundSink: libpulse's loop, context and stream; the    |
// |                        | SinkFeeder                                                 |
// | closing (the device's) | waitUntilReleased() and the disc's close(), while the GUI  |
// |                        | thread calls neither; joined by the next "open" and by the |
// |                        | device's end                                               |
//
// | shared                                | between      | guarded by                   |
// |---------------------------------------|--------------|------------------------------|
// | the ring's queue, generation and room | GUI, reader, | AudioRingBuffer::mutex_      |
// |                                       | sink         |                              |
// | the reader's job and its end          | GUI, reader  | SectorReader::mutex_         |
// | the sink thread's order and its end   | GUI, sink    | SoundOutput::mailboxMutex_   |
// | what is heard (HeardPosition)         | GUI, sink    | HeardPosition::mutex_        |
// | a disc gone or unreadable             | reader, GUI  | the disc source's atomics    |
// | a wait for the server to end at once  | GUI, sink    | PulseSoundSink::interrupted_ |
//
// The reader thread starts with the first read() after a halt(), which joins
// it (on the GUI thread, or on the closing thread); the sink thread starts
// and is joined with its SoundOutput, on the GUI thread.

#include <cstddef>
#include <memory>

#include "cdaudio/device/monotonic_clock.h"
#include "cdaudio/device/playback_transport.h"
#include "cdaudio/disc/disc_source.h"
#include "cdaudio/sound/audio_ring_buffer.h"
#include "cdaudio/sound/de_emphasis_setting.h"
#include "cdaudio/sound/heard_position.h"
#include "cdaudio/sound/sector_reader.h"
#include "cdaudio/sound/sound_output.h"

// Plays the disc through the desktop's sound server.
//
// A reader thread reads the disc into a bounded ring buffer; a sink thread moves
// it into the sound server's default output. The calls here come from the
// GUI thread and never wait for either: they start a new generation of the ring
// (which makes both threads drop what they hold) and post the change to the
// sink thread. Only waitUntilReleased() waits for the disc, and release() for
// the sink thread to end.
//
// The reader reads on past the disc's end into its first audio track, round
// and round, and the sink plays it (see HeardPosition): the device tells the
// end as heard, and playing on from the first audio track within the grace
// keeps the sound that runs, without a gap; anything else drops it.
class SoundTransport : public PlaybackTransport {
 public:
  // Reads `disc`, which must outlive the transport. With de-emphasis off,
  // pre-emphasised tracks play as the disc holds them.
  SoundTransport(DiscSource& disc, std::shared_ptr<const MonotonicClock> clock,
                 DeEmphasis deEmphasis = DeEmphasis::kOn);
  ~SoundTransport() override;

  SoundTransport(const SoundTransport&) = delete;
  SoundTransport& operator=(const SoundTransport&) = delete;

  void play(const DiscToc& toc, int32_t fromMs) override;
  void stop() override;
  void release() override;
  void waitUntilReleased() override;
  int32_t heardPositionMs() const override;
  bool playOnIntoTheRound() override;
  double volume() const override;
  void setVolume(double volume) override;
  void setSoundName(std::string name) override;
  OutputControls::Request takeServerRequest() override;

  // 10 s of sound (750 sectors, 1,764,000 bytes): the reader stays that far
  // ahead of the sink, so that a re-read of a scratch, a drive's slow retry
  // or its spin-up never reaches the speaker. A jump empties it and refills
  // it from the new place, first sound first.
  static constexpr std::size_t kRingBytes = 750 * DiscSource::kSectorBytes;

 private:
  const DeEmphasis deEmphasis_;
  OutputControls controls_;
  AudioRingBuffer ring_;
  HeardPosition heard_;
  SectorReader reader_;
  std::unique_ptr<SoundOutput> output_;  // from the first "play" until release()
};
