// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "cdaudio/disc/disc_source.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/sound/audio_ring_buffer.h"
#include "cdaudio/sound/chunk_concealer.h"

// The reader thread: reads the disc from a given frame on to its end into the
// ring buffer, a few sectors at a time, for one generation of playback. Data
// tracks hold no sound: the sound passes from the audio before one to the
// audio after it (HeardPosition maps it back onto the disc's times).
//
// A sector that fails to read, or whose bytes the drive flags in its C2 error
// bits, is read again (see SectorRereading) while that costs little or the
// ring holds kRereadMargin of sound still to play, so that the re-reads are
// never heard; what stays bad is concealed (ChunkConcealer), never silence
// but past SampleConcealment's limit, and told at debug level.
//
// The drive is asked to turn at its fastest while the ring fills (a new job,
// a re-read) and slowly once it is full (DiscSource::setReadSpeed()).
//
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

  enum class Reach {
    kToTheEnd,
    // On from the end into the first audio track, round and round,
    // as far ahead as the ring holds: the sound never waits at the disc's end.
    kRound,
  };

  // Reads `toc` from `fromLsn` to the lead-out into the ring for `generation`,
  // and round again when asked.
  void read(uint64_t generation, const DiscToc& toc, int32_t fromLsn,
            Reach reach = Reach::kToTheEnd);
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
  // Reads of a sector that failed or came back flagged, the first included:
  // a scratch often reads on a later try, and one that fails slowly (1.5 s a
  // try) still has its four within the read-ahead. Without C2 bits, two of
  // them must agree.
  static constexpr int kSectorReads = 4;
  static constexpr int kAgreeingReads = 6;
  // Re-reads go on while they have cost less than this, or while the ring
  // holds this much sound still to play.
  static constexpr std::chrono::milliseconds kRereadCheap{100};
  static constexpr std::size_t kRereadMarginBytes = 2 * 44100 * 4;
  static constexpr std::chrono::milliseconds kPresenceInterval{100};
  // How often a ring that stays full (stopped at the disc's end, its sound
  // read round already) lets the thread look at the disc. While the sound
  // plays, room for a chunk comes sooner (a chunk is 427 ms), so the wait
  // costs no wake-up of its own.
  static constexpr std::chrono::milliseconds kFullRingPresenceInterval{1000};
  // Concealed sectors this close (1 s of sound) to one already told of are
  // the same place on the disc.
  static constexpr int32_t kSectorsOfOnePlace = 75;

  struct Job {
    uint64_t generation = 0;
    DiscToc toc;
    int32_t fromLsn = 0;
    Reach reach = Reach::kToTheEnd;
  };

  void run();
  void readToTheEnd(const Job& job);
  // Reads `piece` from `lsn` for `generation`, with the C2 bits where the
  // disc gives them, and reads again each sector that failed or came back
  // flagged; flags in `bad` (one a stereo frame) what stays bad. False when
  // the generation or the disc went before the piece was read.
  bool readPiece(uint64_t generation, int32_t lsn, std::span<std::byte> piece,
                 std::span<uint8_t> bad);
  // Reads one sector again until its reads settle (see SectorRereading), as
  // long as there is time; `firstRead` tells whether `sector` and `errors`
  // hold a read already. False as readPiece().
  bool reread(uint64_t generation, int32_t lsn, std::span<std::byte> sector,
              std::span<const std::byte> errors, bool firstRead, std::span<uint8_t> bad);
  // Conceals what the chunk at `lsn` holds bad, with a look at the sector
  // after it when a run reaches its end; says so.
  void conceal(const Job& job, int32_t lsn, int32_t count,
               std::span<const std::span<std::byte>> pieces, std::span<uint8_t> bad);
  // Asks whether the disc is still there, if the last time was long enough ago.
  void checkPresenceNowAndThen();

  DiscSource& disc_;
  AudioRingBuffer& ring_;
  std::mutex mutex_;
  std::condition_variable jobPosted_;
  std::optional<Job> job_;
  bool halting_ = false;
  // The thread's own.
  std::chrono::steady_clock::time_point lastPresenceCheck_;
  ChunkConcealer concealer_;
  std::vector<std::byte> errors_;  // C2 bits of a piece
  std::vector<std::byte> reread_;  // one sector and its C2 bits, read again
  // A flag a frame of the chunk, all clear between chunks, so that a chunk
  // read cleanly costs no clearing or looking through.
  std::vector<uint8_t> badFrames_;
  bool rereadInChunk_ = false;  // a sector of this chunk was read again
  // The places concealed in this job, each told once with the sectors near it.
  struct DamagedPlace {
    int32_t first;
    int32_t last;
  };
  std::vector<DamagedPlace> reportedPlaces_;
  std::thread thread_;
};
