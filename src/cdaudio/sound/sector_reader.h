// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "cdaudio/disc/disc_source.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/sound/audio_ring_buffer.h"

// The reader thread: reads the disc from a given frame on to its end into the
// ring buffer, a few sectors at a time, for one generation of playback. Data
// tracks become silence, and so does a sector that cannot be read after a few
// tries, that sector alone, so the sound keeps in step with the disc's times.
// A track the table of contents flags for pre-emphasis is written to the ring
// through the de-emphasis filter, the others as the disc holds them.
//
// The thread owns the disc: besides reading, it asks the disc source whether
// the disc is still there (DiscSource::checkPresence()) between reads, and
// every 100 ms while it has nothing to read, so that nobody else need ask.
//
// The thread starts with the first job; a new job replaces the current one as
// soon as its read in progress ends.
class SectorReader {
 public:
  SectorReader(DiscSource& disc, AudioRingBuffer& ring);
  ~SectorReader();

  SectorReader(const SectorReader&) = delete;
  SectorReader& operator=(const SectorReader&) = delete;

  // Reads `toc` from `fromLsn` to the lead-out into the ring for `generation`.
  void read(uint64_t generation, const DiscToc& toc, int32_t fromLsn);
  // Tells the thread to end once its read in progress is over, without waiting
  // for it. The caller resets the ring first, so that a write waiting for room
  // gives up. halt() must follow before the next read().
  void letGo();
  // Ends the thread; returns once nothing reads the disc.
  void halt();

 private:
  // Sectors per read, as far as the ring holds them: 32 sectors are 427 ms of
  // sound, so the thread wakes about twice a second. The first read of a job
  // is shorter, so that the sink has something to play sooner.
  static constexpr int32_t kChunkSectors = 32;
  static constexpr int32_t kFirstChunkSectors = 8;
  // Reads of a sector that failed within a read of several, before it is
  // given up on as silence: a scratch often reads on a later try.
  static constexpr int kSectorAttempts = 3;
  static constexpr std::chrono::milliseconds kPresenceInterval{100};

  struct Job {
    uint64_t generation = 0;
    DiscToc toc;
    int32_t fromLsn = 0;
  };

  void run();
  void readToTheEnd(const Job& job);
  // Reads `piece` from `lsn` for `generation`, sector by sector once a read
  // of it fails; a sector that never reads is silence. False when any was, or
  // when the generation or the disc went before the piece was read.
  bool readPiece(uint64_t generation, int32_t lsn, std::span<std::byte> piece);
  // Asks whether the disc is still there, if the last time was long enough ago.
  void checkPresenceNowAndThen();

  DiscSource& disc_;
  AudioRingBuffer& ring_;
  std::mutex mutex_;
  std::condition_variable jobPosted_;
  std::optional<Job> job_;
  bool halting_ = false;
  std::chrono::steady_clock::time_point lastPresenceCheck_;  // the thread's own
  std::thread thread_;
};
