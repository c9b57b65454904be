#include "cdaudio/sector_reader.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <vector>

SectorReader::SectorReader(DiscSource& disc, AudioRingBuffer& ring) : disc_(disc), ring_(ring) {}

SectorReader::~SectorReader() {
  halt();
}

void SectorReader::read(uint64_t generation, const DiscToc& toc, int32_t fromLsn) {
  {
    const std::lock_guard lock(mutex_);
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
      jobPosted_.wait(lock, [this] { return halting_ || job_.has_value(); });
      if (halting_) {
        return;
      }
      job.swap(job_);
    }
    readToTheEnd(*job);
  }
}

void SectorReader::readToTheEnd(const Job& job) {
  const DiscToc& toc = job.toc;
  const auto ringSectors = static_cast<int32_t>(ring_.capacity() / DiscSource::kSectorBytes);
  int32_t chunkSectors = std::clamp(ringSectors, 1, kFirstChunkSectors);
  std::vector<std::byte> chunk;
  bool reportedFailure = false;
  int32_t lsn = std::max(job.fromLsn, toc.track(1).startLsn);
  while (lsn < toc.leadOutLsn()) {
    const int32_t track = toc.trackAtLsn(lsn);
    const int32_t count = std::min(chunkSectors, toc.trackEndLsn(track) - lsn);
    chunkSectors = std::clamp(ringSectors, 1, kChunkSectors);
    chunk.assign(static_cast<std::size_t>(count) * DiscSource::kSectorBytes, std::byte{0});
    if (toc.track(track).audio && !disc_.readAudioSectors(lsn, chunk)) {
      // Silence in place of what cannot be read keeps the sound on the disc's times.
      std::fill(chunk.begin(), chunk.end(), std::byte{0});
      if (!reportedFailure) {
        std::fprintf(stderr, "sonavel: cannot read the disc at frame %d; playing silence\n", lsn);
        reportedFailure = true;
      }
    }
    if (!ring_.write(job.generation, chunk)) {
      return;
    }
    lsn += count;
  }
  ring_.finish(job.generation);
}
