#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "cdaudio/audio_ring_buffer.h"
#include "cdaudio/disc_source.h"
#include "cdaudio/disc_toc.h"

// The reader thread: reads the disc from a given frame on to its end into the
// ring buffer, a few sectors at a time, for one generation of playback. Data
// tracks and sectors that cannot be read become silence, so the sound keeps in
// step with the disc's times.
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

  struct Job {
    uint64_t generation = 0;
    DiscToc toc;
    int32_t fromLsn = 0;
  };

  void run();
  void readToTheEnd(const Job& job);

  DiscSource& disc_;
  AudioRingBuffer& ring_;
  std::mutex mutex_;
  std::condition_variable jobPosted_;
  std::optional<Job> job_;
  bool halting_ = false;
  std::thread thread_;
};
