// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/sector_reader.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

constexpr std::size_t kSector = DiscSource::kSectorBytes;
constexpr std::size_t kErrorBytes = DiscSource::kErrorBytes;

constexpr int kAlways = -1;
// A sector that is not all one value: concealed from the sectors beside it.
constexpr int kConcealed = -1;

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
  // What each sector read holds; a sector that never reads is concealed, alone.
  std::vector<int> sectors;
};

class SectorReaderReads : public testing::TestWithParam<ReadCase> {};

TEST_P(SectorReaderReads, ToTheLeadOutPassingOverDataWithConcealmentForFailures) {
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
        ReadCase{"WholeDisc", 0, {}, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19}},
        ReadCase{"FromTheDataTrack", 12, {}, 2, {15, 16, 17, 18, 19}},
        ReadCase{"UnreadableSector", 16, {{17, kAlways}}, 2, {16, kConcealed, 18, 19}},
        ReadCase{"UnreadableSectorsInARead",
                 0,
                 {{1, kAlways}, {3, kAlways}},
                 4,
                 {0, kConcealed, 2, kConcealed, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19}},
        // One failure in the read of several, then one per try of the sector
        // alone, until two reads agree or six were made.
        ReadCase{"SectorReadOnItsLastTries", 16, {{17, 4}}, 2, {16, 17, 18, 19}},
        ReadCase{"SectorReadOnceInItsTries", 16, {{17, 5}}, 2, {16, 17, 18, 19}},
        ReadCase{"SectorNeverReadInItsTries", 16, {{17, 6}}, 2, {16, kConcealed, 18, 19}},
        ReadCase{"AtTheLeadOut", 20, {}, 2, {}},
        ReadCase{
            "WrappingRoundTheRing", 0, {}, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19}},
        ReadCase{
            "UnreadableInAWrappedRead", 9, {{16, kAlways}}, 2, {9, 15, kConcealed, 17, 18, 19}}),
    named_case::RowName());

// A disc of one track, a 441 Hz tone (100 frames a period) at 9,000, whose
// chosen sectors read back damaged, read after read, as scripted: a failed
// read, frames 10-49 wrong and flagged in the C2 bits (where the disc gives
// them), frames 200-299 wrong and not flagged (other noise each time); after
// its script a sector reads clean, or keeps its last outcome for ever.
enum class Outcome { kFails, kFlagged, kJitters, kClean };

struct SectorScript {
  std::vector<Outcome> reads;
  bool forEver = false;
};

class ToneDisc : public DiscSource {
 public:
  static constexpr int32_t kSectors = 200;

  ToneDisc(bool errorBits, std::map<int32_t, SectorScript> scripts)
      : errorBits_(errorBits), scripts_(std::move(scripts)) {}

  static int16_t sample(std::size_t frame) {
    return static_cast<int16_t>(
        std::lround(9000 * std::sin(2 * M_PI * static_cast<double>(frame % 100) / 100)));
  }

  std::optional<DiscToc> open() override { return std::nullopt; }
  void close() override {}
  bool present() override { return true; }
  bool givesErrorBits() const override { return errorBits_; }
  bool readAudioSectors(int32_t lsn, std::span<std::byte> out) override {
    std::vector<std::byte> errors(out.size() / kSector * kErrorBytes);
    return readAudioSectorsWithErrors(lsn, out, errors);
  }
  bool readAudioSectorsWithErrors(int32_t lsn, std::span<std::byte> out,
                                  std::span<std::byte> errors) override {
    std::fill(errors.begin(), errors.end(), std::byte{0});
    for (std::size_t i = 0; i < out.size() / kSector; ++i) {
      const int32_t sector = lsn + static_cast<int32_t>(i);
      const int read = reads_[sector]++;
      Outcome outcome = Outcome::kClean;
      const auto script = scripts_.find(sector);
      if (script != scripts_.end() && !script->second.reads.empty()) {
        const auto& list = script->second.reads;
        const auto at = static_cast<std::size_t>(read);
        outcome = at < list.size() ? list[at] : script->second.forEver ? list.back() : outcome;
      }
      if (outcome == Outcome::kFails) {
        return false;
      }
      for (std::size_t frame = 0; frame < kSector / 4; ++frame) {
        int16_t value = sample(static_cast<std::size_t>(sector) * 588 + frame);
        const bool flagged = outcome == Outcome::kFlagged && frame >= 10 && frame < 50;
        if (flagged || (outcome == Outcome::kJitters && frame >= 200 && frame < 300)) {
          value = static_cast<int16_t>(
              (frame * 7919 + static_cast<std::size_t>(read) * 104729) % 60000 - 30000);
        }
        for (std::size_t channel = 0; channel < 2; ++channel) {
          const std::size_t at = i * kSector + frame * 4 + channel * 2;
          out[at] = static_cast<std::byte>(static_cast<uint16_t>(value) & 0xFF);
          out[at + 1] = static_cast<std::byte>(static_cast<uint16_t>(value) >> 8);
        }
        if (flagged && errorBits_) {
          // The frame's four bytes: half of one byte of bits.
          errors[i * kErrorBytes + frame / 2] |=
              std::byte{frame % 2 == 0 ? uint8_t{0xF0} : uint8_t{0x0F}};
        }
      }
    }
    return true;
  }
  int readsOf(int32_t sector) const {
    const auto found = reads_.find(sector);
    return found == reads_.end() ? 0 : found->second;
  }

 private:
  bool errorBits_;
  std::map<int32_t, SectorScript> scripts_;
  std::map<int32_t, int> reads_;
};

struct DamageCase {
  const char* name;
  bool errorBits;
  SectorScript script;  // of the damaged sector
  int reads;            // of it, in all
  bool concealed;       // or read exactly
  std::size_t firstBadFrame;
  std::size_t badFrames;
  // Sector 50 lies inside the reader's chunk of sectors 40-71; 71 ends it
  // and 72 starts the next.
  int32_t lsn = 50;
};

class SectorReaderDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(SectorReaderDamage, RereadsOnlyWhatIsInDoubtAndConcealsWhatStaysBad) {
  const DamageCase& c = GetParam();
  ToneDisc disc(c.errorBits, {{c.lsn, c.script}});
  AudioRingBuffer ring(100 * kSector);
  SectorReader reader(disc, ring);
  const uint64_t generation = ring.reset();
  reader.read(generation, *DiscToc::fromTracks({{0, true}}, ToneDisc::kSectors), 0);

  std::vector<std::byte> all;
  std::vector<std::byte> chunk(kSector);
  while (!ring.drained(generation)) {
    const std::size_t got = ring.read(generation, chunk);
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    std::this_thread::yield();
  }
  reader.halt();
  ASSERT_EQ(all.size(), ToneDisc::kSectors * kSector);

  EXPECT_EQ(disc.readsOf(c.lsn), c.reads);
  EXPECT_EQ(disc.readsOf(150), 1);  // far from the damage: read once
  double signal = 0;
  double error = 0;
  std::size_t wrongOutside = 0;
  for (std::size_t frame = 0; frame < all.size() / 4; ++frame) {
    const int16_t clean = ToneDisc::sample(frame);
    const auto left = static_cast<int16_t>(std::to_integer<uint16_t>(all[4 * frame]) |
                                           (std::to_integer<uint16_t>(all[4 * frame + 1]) << 8));
    const std::size_t start = static_cast<std::size_t>(c.lsn) * 588;
    const std::size_t inSector = frame - start;
    const bool bad =
        frame >= start && inSector >= c.firstBadFrame && inSector < c.firstBadFrame + c.badFrames;
    if (bad) {
      signal += static_cast<double>(clean) * clean;
      error += (static_cast<double>(clean) - left) * (static_cast<double>(clean) - left);
    } else if (left != clean) {
      ++wrongOutside;
    }
  }
  EXPECT_EQ(wrongOutside, 0U);
  if (c.concealed) {
    EXPECT_GE(10 * std::log10(signal / std::max(error, 1.0)), 20);
  } else {
    EXPECT_EQ(error, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SectorReaderDamage,
    testing::Values(
        // With C2 bits: a flagged read is read again until nothing is flagged.
        DamageCase{"FlaggedThenClean", true, {{Outcome::kFlagged}}, 2, false, 10, 40},
        DamageCase{"FlaggedAlways", true, {{Outcome::kFlagged}, true}, 4, true, 10, 40},
        DamageCase{"FailsAlwaysWithC2", true, {{Outcome::kFails}, true}, 4, true, 0, 588},
        // Without them: a sector that failed is read until two reads agree.
        DamageCase{"FailsOnceThenReads", false, {{Outcome::kFails}}, 3, false, 0, 0},
        DamageCase{"FailsThenJitters",
                   false,
                   {{Outcome::kFails, Outcome::kJitters, Outcome::kJitters}},
                   5,
                   false,
                   0,
                   0},
        DamageCase{"JittersInAllItsTries",
                   false,
                   {{Outcome::kFails, Outcome::kJitters}, true},
                   6,
                   true,
                   200,
                   100},
        DamageCase{"FailsAlwaysWithoutC2", false, {{Outcome::kFails}, true}, 6, true, 0, 588},
        DamageCase{"FailsAlwaysAtAChunksEnd", true, {{Outcome::kFails}, true}, 4, true, 0, 588, 71},
        DamageCase{
            "FailsAlwaysAtAChunksStart", true, {{Outcome::kFails}, true}, 4, true, 0, 588, 72}),
    named_case::RowName());

// The lines of the sonavel.disc category while it lives; the reader thread
// writes them.
class DiscLines {
 public:
  DiscLines() : previous_(qInstallMessageHandler(&DiscLines::take)) {}
  ~DiscLines() { qInstallMessageHandler(previous_); }
  DiscLines(const DiscLines&) = delete;
  DiscLines& operator=(const DiscLines&) = delete;

  static std::vector<std::string> lines() {
    const std::lock_guard lock(mutex());
    return taken();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& taken() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && context.category != nullptr &&
        std::string(context.category) == "sonavel.disc") {
      const std::lock_guard lock(mutex());
      taken().push_back(text.toStdString());
    }
  }

  QtMessageHandler previous_;
};

TEST(SectorReader, TellsEachDamagedPlaceOnceAtItsOwnSector) {
  // Sectors 30 and 31 are one scratch, 150 another; each never reads.
  const SectorScript never{{Outcome::kFails}, true};
  ToneDisc disc(true, {{30, never}, {31, never}, {150, never}});
  AudioRingBuffer ring(ToneDisc::kSectors * kSector);
  const DiscLines lines;
  {
    SectorReader reader(disc, ring);
    const uint64_t generation = ring.reset();
    reader.read(generation, *DiscToc::fromTracks({{0, true}}, ToneDisc::kSectors), 0);
    std::vector<std::byte> chunk(kSector);
    while (!ring.drained(generation)) {
      ring.read(generation, chunk);
      std::this_thread::yield();
    }
    reader.halt();
  }
  EXPECT_EQ(DiscLines::lines(),
            (std::vector<std::string>{
                "sonavel: the disc does not read cleanly at frame 30; concealed",
                "sonavel: the disc does not read cleanly at frame 150; concealed"}));
}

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
