// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sector_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

constexpr std::size_t kSector = DiscSource::kSectorBytes;

constexpr int kAlways = -1;

// A disc whose every audio sector is filled with its own frame number, and whose
// chosen sectors fail to read a number of times, or always. A read that meets
// a failing sector fails, leaving what it has filled so far.
class PatternDisc : public DiscSource {
 public:
  explicit PatternDisc(std::map<int32_t, int> failures = {}) : failures_(std::move(failures)) {}

  std::optional<DiscToc> open() override { return std::nullopt; }
  void close() override {}
  bool present() override { return true; }
  bool readAudioSectors(int32_t lsn, std::span<std::byte> out) override {
    for (std::size_t i = 0; i < out.size() / kSector; ++i) {
      const int32_t sector = lsn + static_cast<int32_t>(i);
      const auto failing = failures_.find(sector);
      if (failing != failures_.end() && failing->second != 0) {
        if (failing->second > 0) {
          --failing->second;
        }
        return false;
      }
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i * kSector), kSector,
                  static_cast<std::byte>(sector));
    }
    return true;
  }

 private:
  std::map<int32_t, int> failures_;
};

// Tracks 1 (audio, frames 0-9), 2 (data, 10-14), 3 (audio, 15-19).
DiscToc mixedDisc() {
  return *DiscToc::fromTracks({{0, true}, {10, false}, {15, true}}, 20);
}

// Everything of `generation` up to its end, one value a sector; -1 for a sector
// that is not all one value.
std::vector<int> readToTheEnd(AudioRingBuffer& ring, uint64_t generation) {
  std::vector<std::byte> all;
  std::vector<std::byte> chunk(kSector);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ring.drained(generation) && std::chrono::steady_clock::now() < deadline) {
    const std::size_t got = ring.read(generation, chunk);
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    std::this_thread::yield();
  }
  std::vector<int> sectors;
  for (std::size_t at = 0; at + kSector <= all.size(); at += kSector) {
    const auto first = all.begin() + static_cast<std::ptrdiff_t>(at);
    const bool same = std::all_of(first, first + kSector, [&](std::byte b) { return b == *first; });
    sectors.push_back(same ? std::to_integer<int>(*first) : -1);
  }
  return sectors;
}

struct ReadCase {
  const char* name;
  int32_t fromLsn;
  std::map<int32_t, int> failures;  // sector: failed reads before it reads
  // The reader reads as many sectors at a time as the ring holds, fewer at a
  // track's end; the next read may then wrap round the ring's end, and its two
  // pieces are read apart.
  std::size_t ringSectors;
  // What each sector read holds; a sector that never reads is silence, alone.
  std::vector<int> sectors;
};

class SectorReaderReads : public testing::TestWithParam<ReadCase> {};

TEST_P(SectorReaderReads, ToTheLeadOutWithSilenceForDataAndFailures) {
  const ReadCase& c = GetParam();
  PatternDisc disc(c.failures);
  AudioRingBuffer ring(c.ringSectors * kSector);
  SectorReader reader(disc, ring);
  const uint64_t generation = ring.reset();
  reader.read(generation, mixedDisc(), c.fromLsn);
  EXPECT_EQ(readToTheEnd(ring, generation), c.sectors);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SectorReaderReads,
    testing::Values(
        ReadCase{"WholeDisc", 0, {}, 2, {0, 1, 2, 3, 4, 5,  6,  7,  8,  9,
                                         0, 0, 0, 0, 0, 15, 16, 17, 18, 19}},
        ReadCase{"FromTheDataTrack", 12, {}, 2, {0, 0, 0, 15, 16, 17, 18, 19}},
        ReadCase{"UnreadableSector", 16, {{17, kAlways}}, 2, {16, 0, 18, 19}},
        ReadCase{"UnreadableSectorsInARead",
                 0,
                 {{1, kAlways}, {3, kAlways}},
                 4,
                 {0, 0, 2, 0, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 15, 16, 17, 18, 19}},
        // One failure in the read of several, then one per try of
        // the sector alone.
        ReadCase{"SectorReadOnItsLastTry", 16, {{17, 3}}, 2, {16, 17, 18, 19}},
        ReadCase{"SectorNeverReadInItsTries", 16, {{17, 4}}, 2, {16, 0, 18, 19}},
        ReadCase{"AtTheLeadOut", 20, {}, 2, {}},
        ReadCase{"WrappingRoundTheRing", 0, {}, 4, {0, 1, 2, 3, 4, 5,  6,  7,  8,  9,
                                                    0, 0, 0, 0, 0, 15, 16, 17, 18, 19}},
        ReadCase{"UnreadableInAWrappedRead", 14, {{16, kAlways}}, 2, {0, 15, 0, 17, 18, 19}}),
    named_case::RowName());

TEST(SectorReader, ANewJobReplacesTheOneUnderWay) {
  PatternDisc disc;
  AudioRingBuffer ring(kSector);  // the first job soon waits for room
  SectorReader reader(disc, ring);
  const uint64_t first = ring.reset();
  reader.read(first, mixedDisc(), 0);
  const uint64_t second = ring.reset();
  reader.read(second, mixedDisc(), 17);
  EXPECT_EQ(readToTheEnd(ring, second), (std::vector<int>{17, 18, 19}));
}

TEST(SectorReader, HaltsWhileWaitingForRoomAndStartsAgain) {
  PatternDisc disc;
  AudioRingBuffer ring(kSector);
  SectorReader reader(disc, ring);
  reader.read(ring.reset(), mixedDisc(), 0);
  ring.reset();
  reader.halt();
  const uint64_t again = ring.reset();
  reader.read(again, mixedDisc(), 18);
  EXPECT_EQ(readToTheEnd(ring, again), (std::vector<int>{18, 19}));
}

// The thread told to end is joined before a new job may start one: a job
// given to a thread that has ended would never be read.
TEST(SectorReaderDeathTest, ANewJobAfterLettingGoWaitsForTheHalt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PatternDisc disc;
  AudioRingBuffer ring(kSector);
  SectorReader reader(disc, ring);
  reader.read(ring.reset(), mixedDisc(), 0);
  ring.reset();
  reader.letGo();
  EXPECT_DEBUG_DEATH(reader.read(ring.reset(), mixedDisc(), 18), "follows letGo");
}

}  // namespace
