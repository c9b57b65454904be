// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sector_reader.h"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <span>
#include <stdexcept>

#include "cdaudio/sound/de_emphasis_filter.h"
#include "common/log_categories.h"

SectorReader::SectorReader(DiscSource& disc, AudioRingBuffer& ring) : disc_(disc), ring_(ring) {
  if (ring.capacity() < DiscSource::kSectorBytes ||
      ring.capacity() % DiscSource::kSectorBytes != 0) {
    throw std::invalid_argument("the ring buffer must hold whole sectors");
  }
}

SectorReader::~SectorReader() {
  halt();
}

void SectorReader::read(uint64_t generation, const DiscToc& toc, int32_t fromLsn) {
  {
    const std::lock_guard lock(mutex_);
    // A thread told to end may have ended already and would never take the
    // job: halt() joins it first, and the next job starts a new one.
    assert(!(halting_ && thread_.joinable()) && "halt() follows letGo() before the next read()");
    job_ = Job{generation, toc, fromLsn};
    halting_ = false;
  }
  if (!thread_.joinable()) {
    thread_ = std::thread(&SectorReader::run, this);
  }
  jobPosted_.notify_one();
}

void SectorReader::letGo() {
  {
    const std::lock_guard lock(mutex_);
    halting_ = true;
    job_.reset();
  }
  jobPosted_.notify_one();
}

void SectorReader::halt() {
  letGo();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void SectorReader::run() {
  // Named for whoever looks at the threads (top -H, the benchmarks).
  pthread_setname_np(pthread_self(), "sonavel-reader");
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(mutex_);
      if (!jobPosted_.wait_for(lock, kPresenceInterval,
                               [this] { return halting_ || job_.has_value(); })) {
        lock.unlock();
        checkPresenceNowAndThen();
        continue;
      }
      if (halting_) {
        return;
      }
      job.swap(job_);
    }
    readToTheEnd(*job);
  }
}

void SectorReader::checkPresenceNowAndThen() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPresenceCheck_ >= kPresenceInterval) {
    lastPresenceCheck_ = now;
    disc_.checkPresence();
  }
}

void SectorReader::readToTheEnd(const Job& job) {
  const DiscToc& toc = job.toc;
  const auto ringSectors = static_cast<int32_t>(ring_.capacity() / DiscSource::kSectorBytes);
  int32_t chunkSectors = std::clamp(ringSectors, 1, kFirstChunkSectors);
  bool reportedFailure = false;
  // A job starts at a jump: the filter hears nothing from before it.
  DeEmphasisFilter deEmphasis;
  int32_t lsn = std::max(job.fromLsn, toc.track(1).startLsn);
  while (lsn < toc.leadOutLsn()) {
    checkPresenceNowAndThen();
    if (!disc_.present()) {
      return;  // the device lets go of a disc that has gone
    }
    const int32_t track = toc.trackAtLsn(lsn);
    const int32_t count = std::min(chunkSectors, toc.trackEndLsn(track) - lsn);
    chunkSectors = std::clamp(ringSectors, 1, kChunkSectors);
    std::optional<AudioRingBuffer::Room> room =
        ring_.reserve(job.generation, static_cast<std::size_t>(count) * DiscSource::kSectorBytes);
    if (!room) {
      return;
    }
    // The room wraps round the ring's end only between two sectors: the ring
    // holds whole sectors and is given nothing else.
    const bool audio = toc.track(track).audio;
    int32_t pieceLsn = lsn;
    for (const std::span<std::byte> piece : {room->first(), room->second()}) {
      if (piece.empty()) {
        continue;
      }
      if (!audio) {
        // Silence for data tracks keeps the sound on the disc's times.
        std::fill(piece.begin(), piece.end(), std::byte{0});
      } else if (!readPiece(job.generation, pieceLsn, piece)) {
        if (ring_.generation() != job.generation || !disc_.present()) {
          return;  // given up on, or a disc that has gone: nobody hears it
        }
        if (!reportedFailure) {
          qCWarning(sonavelDisc, "sonavel: cannot read the disc at frame %d; playing silence",
                    pieceLsn);
          reportedFailure = true;
        }
      }
      if (audio && toc.track(track).preEmphasis) {
        deEmphasis.filter(piece);
      } else {
        deEmphasis.reset();
      }
      pieceLsn += static_cast<int32_t>(piece.size() / DiscSource::kSectorBytes);
    }
    if (!room->commit()) {
      return;
    }
    lsn += count;
  }
  ring_.finish(job.generation);
}

bool SectorReader::readPiece(uint64_t generation, int32_t lsn, std::span<std::byte> piece) {
  if (disc_.readAudioSectors(lsn, piece)) {
    return true;
  }
  bool allRead = true;
  for (std::size_t offset = 0; offset < piece.size(); offset += DiscSource::kSectorBytes) {
    const std::span<std::byte> sector = piece.subspan(offset, DiscSource::kSectorBytes);
    const int32_t sectorLsn = lsn + static_cast<int32_t>(offset / DiscSource::kSectorBytes);
    bool read = false;
    for (int attempt = 0; attempt < kSectorAttempts && !read; ++attempt) {
      // Each try of a scratch may take seconds: none for a job given up on.
      if (ring_.generation() != generation || !disc_.present()) {
        return false;
      }
      read = disc_.readAudioSectors(sectorLsn, sector);
    }
    if (!read) {
      // Silence for a sector that cannot be read keeps the sound on the
      // disc's times.
      std::fill(sector.begin(), sector.end(), std::byte{0});
      allRead = false;
    }
  }
  return allRead;
}
