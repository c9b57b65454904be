// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sector_reader.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <stdexcept>

#include "cdaudio/sound/de_emphasis_filter.h"
#include "cdaudio/sound/sample_concealment.h"
#include "cdaudio/sound/sector_rereading.h"
#include "common/log_categories.h"

namespace {

constexpr std::size_t kSectorFrames = DiscSource::kSectorBytes / 4;

}  // namespace

SectorReader::SectorReader(DiscSource& disc, AudioRingBuffer& ring) : disc_(disc), ring_(ring) {
  if (ring.capacity() < DiscSource::kSectorBytes ||
      ring.capacity() % DiscSource::kSectorBytes != 0) {
    throw std::invalid_argument("the ring buffer must hold whole sectors");
  }
  // Here, so that the reader thread allocates nothing while the disc reads
  // cleanly, and has no malloc arena of its own.
  errors_.reserve(static_cast<std::size_t>(kChunkSectors) * DiscSource::kErrorBytes);
  reread_.resize(DiscSource::kSectorBytes + DiscSource::kErrorBytes);
  badFrames_.assign(static_cast<std::size_t>(kChunkSectors) * kSectorFrames, 0);
}

SectorReader::~SectorReader() {
  halt();
}

void SectorReader::read(uint64_t generation, const DiscToc& toc, int32_t fromLsn, Reach reach) {
  {
    const std::lock_guard lock(mutex_);
    // A thread told to end may have ended already and would never take the
    // job: halt() joins it first, and the next job starts a new one.
    assert(!(halting_ && thread_.joinable()) && "halt() follows letGo() before the next read()");
    job_ = Job{generation, toc, fromLsn, reach};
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
  reportedPlaces_.clear();
  concealer_.forget();
  // A job given up on mid-chunk may have left flags behind.
  std::fill(badFrames_.begin(), badFrames_.end(), uint8_t{0});
  // A job starts at a jump: the filter hears nothing from before it.
  DeEmphasisFilter deEmphasis;
  // A jump: the ring is empty, fill it first.
  disc_.setReadSpeed(DiscSource::ReadSpeed::kRefill);
  int32_t lsn = std::max(job.fromLsn, toc.track(1).startLsn);
  // Round and round a disc with no sound would never wait for the ring.
  const bool round = job.reach == Reach::kRound && toc.hasAudioTrack();
  for (;;) {
    if (lsn >= toc.leadOutLsn()) {
      if (!round) {
        break;
      }
      lsn = toc.track(1).startLsn;
    }
    if (!toc.track(toc.trackAtLsn(lsn)).audio) {
      // No sound: the sound goes on from the audio after it, which is a jump
      // for the filter and the concealment.
      lsn = toc.trackEndLsn(toc.trackAtLsn(lsn));
      deEmphasis.reset();
      concealer_.forget();
      continue;
    }
    checkPresenceNowAndThen();
    if (!disc_.present()) {
      return;  // the device lets go of a disc that has gone
    }
    const int32_t track = toc.trackAtLsn(lsn);
    const int32_t count = std::min(chunkSectors, toc.trackEndLsn(track) - lsn);
    chunkSectors = std::clamp(ringSectors, 1, kChunkSectors);
    const std::size_t bytes = static_cast<std::size_t>(count) * DiscSource::kSectorBytes;
    if (ring_.capacity() - ring_.queued() < bytes) {
      // The ring is full: the drive may turn slowly while it plays out.
      disc_.setReadSpeed(DiscSource::ReadSpeed::kQuiet);
    }
    // Round the disc, a full ring may wait long for a play from its start:
    // the disc's presence is still looked at meanwhile.
    while (!ring_.awaitRoom(job.generation, bytes, kFullRingPresenceInterval)) {
      checkPresenceNowAndThen();
      if (!disc_.present()) {
        return;
      }
    }
    std::optional<AudioRingBuffer::Room> room = ring_.reserve(job.generation, bytes);
    if (!room) {
      return;
    }
    // The room wraps round the ring's end only between two sectors: the ring
    // holds whole sectors and is given nothing else.
    const DiscToc::Track& flags = toc.track(track);
    const bool preEmphasis =
        flags.preEmphasis || (flags.preEmphasisMayBeInQ && disc_.preEmphasisInQ(flags.startLsn));
    const std::array<std::span<std::byte>, 2> pieces{room->first(), room->second()};
    const std::span<uint8_t> bad = std::span(badFrames_).first(bytes / 4);
    rereadInChunk_ = false;
    int32_t pieceLsn = lsn;
    for (const std::span<std::byte> piece : pieces) {
      if (piece.empty()) {
        continue;
      }
      const std::size_t pieceFrame = static_cast<std::size_t>(pieceLsn - lsn) * kSectorFrames;
      if (!readPiece(job.generation, pieceLsn, piece, bad.subspan(pieceFrame, piece.size() / 4))) {
        return;  // given up on, or a disc that has gone: nobody hears it
      }
      pieceLsn += static_cast<int32_t>(piece.size() / DiscSource::kSectorBytes);
    }
    // Only a sector read again can have left a flag; the concealment clears them.
    if (rereadInChunk_ && std::any_of(bad.begin(), bad.end(), [](uint8_t b) { return b != 0; })) {
      conceal(job, lsn, count, pieces, bad);
    } else {
      concealer_.remember(pieces);
    }
    // After the concealment, which works on the disc's own samples. A chunk
    // never crosses a track's end, so the whole of it is flagged or not.
    for (const std::span<std::byte> piece : pieces) {
      if (preEmphasis) {
        deEmphasis.filter(piece);
      } else {
        deEmphasis.reset();
      }
    }
    if (!room->commit()) {
      return;
    }
    lsn += count;
  }
  ring_.finish(job.generation);
}

bool SectorReader::readPiece(uint64_t generation, int32_t lsn, std::span<std::byte> piece,
                             std::span<uint8_t> bad) {
  const std::size_t sectors = piece.size() / DiscSource::kSectorBytes;
  errors_.resize(sectors * DiscSource::kErrorBytes);
  bool read = false;
  if (disc_.givesErrorBits()) {
    read = disc_.readAudioSectorsWithErrors(lsn, piece, errors_);
  } else {
    // Without C2 bits only a read that fails says anything: a clean one is
    // taken as it is, with no bits to clear or look through.
    read = disc_.readAudioSectors(lsn, piece);
    if (read) {
      return true;
    }
    std::fill(errors_.begin(), errors_.end(), std::byte{0});
  }
  for (std::size_t i = 0; i < sectors; ++i) {
    const auto errors = std::span<const std::byte>(errors_).subspan(i * DiscSource::kErrorBytes,
                                                                    DiscSource::kErrorBytes);
    const bool flagged = read && std::any_of(errors.begin(), errors.end(),
                                             [](std::byte bits) { return bits != std::byte{0}; });
    if (read && !flagged) {
      continue;
    }
    if (!reread(generation, lsn + static_cast<int32_t>(i),
                piece.subspan(i * DiscSource::kSectorBytes, DiscSource::kSectorBytes), errors, read,
                bad.subspan(i * kSectorFrames, kSectorFrames))) {
      return false;
    }
  }
  return true;
}

bool SectorReader::reread(uint64_t generation, int32_t lsn, std::span<std::byte> sector,
                          std::span<const std::byte> errors, bool firstRead,
                          std::span<uint8_t> bad) {
  rereadInChunk_ = true;
  const bool errorBits = disc_.givesErrorBits();
  SectorRereading reads(errorBits);
  reads.take(firstRead, sector, errors);
  const int most = errorBits ? kSectorReads : kAgreeingReads;
  const std::span<std::byte> again = std::span(reread_).first(DiscSource::kSectorBytes);
  const std::span<std::byte> againErrors = std::span(reread_).subspan(DiscSource::kSectorBytes);
  const auto start = std::chrono::steady_clock::now();
  while (!reads.settled() && reads.reads() < most) {
    // Each try of a scratch may take seconds: none for a job given up on,
    // and none that the ring's sound would not cover.
    if (ring_.generation() != generation || !disc_.present()) {
      return false;
    }
    if (std::chrono::steady_clock::now() - start >= kRereadCheap &&
        ring_.queued() < kRereadMarginBytes) {
      break;
    }
    disc_.setReadSpeed(DiscSource::ReadSpeed::kRefill);
    const bool read = disc_.readAudioSectorsWithErrors(lsn, again, againErrors);
    reads.take(read, again, againErrors);
  }
  if (ring_.generation() != generation || !disc_.present()) {
    return false;
  }
  std::copy(reads.sector().begin(), reads.sector().end(), sector.begin());
  const std::vector<uint8_t> frames = reads.badFrames();
  std::copy(frames.begin(), frames.end(), bad.begin());
  qCDebug(sonavelDisc, "sector %d read %d times: %s", lsn, reads.reads(),
          reads.settled() ? "good" : "still in doubt");
  return true;
}

void SectorReader::conceal(const Job& job, int32_t lsn, int32_t count,
                           std::span<const std::span<std::byte>> pieces, std::span<uint8_t> bad) {
  // A run that reaches the chunk's end is concealed with the sound after it,
  // when the track goes on: one sector, read once, as context only.
  std::vector<std::byte> after;
  std::vector<uint8_t> afterBad;
  const int32_t next = lsn + count;
  if (bad.back() != 0 && next < job.toc.trackEndLsn(job.toc.trackAtLsn(lsn))) {
    after.resize(DiscSource::kSectorBytes);
    std::vector<std::byte> errors(DiscSource::kErrorBytes);
    const bool read = disc_.readAudioSectorsWithErrors(next, after, errors);
    SectorRereading reads(disc_.givesErrorBits());
    reads.take(read, after, errors);
    afterBad = reads.badFrames();
    if (!read) {
      after.clear();
      afterBad.clear();
    }
  }
  for (const SampleConcealment::Run& run : concealer_.conceal(pieces, bad, after, afterBad)) {
    const auto sector = lsn + static_cast<int32_t>(run.firstFrame / kSectorFrames);
    const auto frame = run.firstFrame % kSectorFrames;
    const char* how = run.method == SampleConcealment::Method::kInterpolated ? "interpolated"
                      : run.method == SampleConcealment::Method::kFilled     ? "filled"
                                                                             : "muted";
    qCDebug(sonavelDisc, "concealed %zu samples (%zu stereo frames) at sector %d, frame %zu: %s",
            2 * run.frames, run.frames, sector, frame, how);
    // One line a place: a scratch spans many sectors, and each round of the
    // disc meets it again.
    const auto place = std::find_if(reportedPlaces_.begin(), reportedPlaces_.end(),
                                    [sector](const DamagedPlace& near) {
                                      return sector >= near.first - kSectorsOfOnePlace &&
                                             sector <= near.last + kSectorsOfOnePlace;
                                    });
    if (place == reportedPlaces_.end()) {
      qCWarning(sonavelDisc, "sonavel: the disc does not read cleanly at frame %d; concealed",
                sector);
      reportedPlaces_.push_back({sector, sector});
    } else {
      place->first = std::min(place->first, sector);
      place->last = std::max(place->last, sector);
    }
  }
}
