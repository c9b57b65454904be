// SPDX-License-Identifier: GPL-3.0-or-later
// The player's reading of a drive through the simulated drive: the reader
// thread fills the ring with the disc byte for byte, a sector that never reads
// becomes silence alone, and the presence check asks the drive nothing on the
// caller's thread.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cdaudio/disc/libcdio_disc_source.h"
#include "cdaudio/sound/audio_ring_buffer.h"
#include "cdaudio/sound/sector_reader.h"
#include "support/disc_images.h"
#include "support/named_case.h"
#include "support/simulated_drive_control.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;
using Bytes = std::vector<std::byte>;
constexpr std::size_t kSector = DiscSource::kSectorBytes;

// A noisy disc of two tracks, 150 and 900 frames.
constexpr int32_t kTrack2 = 150;
constexpr int32_t kLeadOut = 1050;

Bytes fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> chars((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  Bytes bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

class DriveReadingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!drive_.problem().empty()) {
      GTEST_SKIP() << drive_.problem();
    }
    drive_.serveThisProcess();
    const QString sheet = images_.path(QStringLiteral("disc.cue"));
    const auto run = DiscImages::runGenerator(
        {QStringLiteral("--out"), sheet, QStringLiteral("--noise"), QStringLiteral("5"),
         QStringLiteral("--track-frames"), QString::number(kTrack2),
         QStringLiteral("--track-frames"), QString::number(kLeadOut - kTrack2)});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    disc_ = QFile::encodeName(sheet).toStdString();
    bin_ = fileBytes(disc_.substr(0, disc_.size() - 4) + ".bin");
    ASSERT_EQ(bin_.size(), kLeadOut * kSector);
  }

  QString device() const { return QString::fromStdString(drive_.devicePath()); }

  DiscImages images_;
  SimulatedDriveControl drive_;
  std::string disc_;
  Bytes bin_;
};

// Everything the reader thread puts in the ring for one play of the whole disc.
Bytes playThrough(DiscSource& source, const DiscToc& toc) {
  AudioRingBuffer ring(96 * kSector);
  SectorReader reader(source, ring);
  const uint64_t generation = ring.reset();
  reader.read(generation, toc, 0);
  Bytes heard;
  Bytes chunk(kSector);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ring.drained(generation) && std::chrono::steady_clock::now() < deadline) {
    const std::size_t got = ring.read(generation, chunk);
    heard.insert(heard.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (got == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  reader.halt();
  return heard;
}

struct BadSectorRow {
  const char* name;
  int32_t lsn;
  const char* failures;  // a count, or "always"
};

class DriveReadingBadSector : public DriveReadingTest,
                              public testing::WithParamInterface<BadSectorRow> {};

// Every sector as it is on the disc, in the drive's byte order, but for a
// sector that never reads: that one alone is concealed, never silence.
TEST_P(DriveReadingBadSector, FillsTheRingWithTheDiscConcealingThatSectorAlone) {
  const bool always = std::string(GetParam().failures) == "always";
  drive_.set({"disc " + disc_, "strict on",
              "bad-sector " + std::to_string(GetParam().lsn) + ' ' + GetParam().failures + " 0"});
  LibcdioDiscSource source(device());
  const std::optional<DiscToc> toc = source.open();
  ASSERT_TRUE(toc.has_value());

  const Bytes heard = playThrough(source, *toc);

  ASSERT_EQ(heard.size(), bin_.size());
  std::vector<int32_t> wrong;
  for (int32_t lsn = 0; lsn < kLeadOut; ++lsn) {
    const auto at = static_cast<std::ptrdiff_t>(lsn) * static_cast<std::ptrdiff_t>(kSector);
    const bool silent = std::all_of(heard.begin() + at, heard.begin() + at + kSector,
                                    [](std::byte b) { return b == std::byte{0}; });
    const bool asOnDisc =
        std::equal(heard.begin() + at, heard.begin() + at + kSector, bin_.begin() + at);
    if (always && lsn == GetParam().lsn ? silent : !asOnDisc) {
      wrong.push_back(lsn);
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " sectors wrong, the first "
                             << (wrong.empty() ? -1 : wrong.front());
  EXPECT_FALSE(drive_.requestsWith("03/11/00").empty()) << "the sector never failed";
}

INSTANTIATE_TEST_SUITE_P(Drive, DriveReadingBadSector,
                         testing::Values(BadSectorRow{"Lsn0Unreadable", 0, "always"},
                                         BadSectorRow{"Lsn3Unreadable", 3, "always"},
                                         BadSectorRow{"Track2StartUnreadable", kTrack2, "always"},
                                         BadSectorRow{"MidTrackUnreadable", 600, "always"},
                                         BadSectorRow{"LastSectorUnreadable", kLeadOut - 1,
                                                      "always"},
                                         BadSectorRow{"Lsn0ReadsAfterTwoFailures", 0, "2"},
                                         BadSectorRow{"MidTrackReadsAfterTwoFailures", 600, "2"}),
                         named_case::RowName());

struct PresenceRow {
  const char* name;
  std::vector<std::string> settings;  // "@" stands for the disc, "@other" for another
  bool byARead;                       // found by a read that fails, else by checkPresence()
  bool present;
};

class DriveReadingPresence : public DriveReadingTest,
                             public testing::WithParamInterface<PresenceRow> {};

// The reading thread finds out whether the disc is still there, between reads
// or through a read that fails; present() tells what it found and asks nothing.
TEST_P(DriveReadingPresence, FoundByTheReadingThreadToldByPresent) {
  drive_.set({"disc " + disc_, "strict on"});
  LibcdioDiscSource source(device());
  ASSERT_TRUE(source.open().has_value());
  const QString other = images_.make(QStringLiteral("other"), {100});
  std::vector<std::string> settings{"strict on"};
  for (const std::string& line : GetParam().settings) {
    settings.push_back(line == "@"        ? "disc " + disc_
                       : line == "@other" ? "disc " + QFile::encodeName(other).toStdString()
                                          : line);
  }
  drive_.set(settings);
  ASSERT_TRUE(source.present());

  if (GetParam().byARead) {
    Bytes sectors(25 * kSector);
    EXPECT_FALSE(source.readAudioSectors(0, sectors));
  } else {
    source.checkPresence();
  }

  EXPECT_EQ(source.present(), GetParam().present);
}

INSTANTIATE_TEST_SUITE_P(
    Drive, DriveReadingPresence,
    testing::Values(PresenceRow{"TrayOpened", {"@", "tray open"}, false, false},
                    PresenceRow{"DiscSwapped", {"@other"}, false, false},
                    PresenceRow{"Unplugged", {"@", "unplugged on"}, false, false},
                    PresenceRow{"StillThere", {"@"}, false, true},
                    PresenceRow{"ReadWithTheTrayOpen", {"@", "tray open"}, true, false},
                    PresenceRow{"ReadOfAnUnpluggedDrive", {"@", "unplugged on"}, true, false},
                    PresenceRow{"ReadOfAScratch", {"@", "bad-sector 3 always 0"}, true, true}),
    named_case::RowName());

// Whether thread `tid` of this process waits in a sleep (the simulated drive's
// time for a read).
bool sleeping(pid_t tid) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  syscall >> number;
  return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

// The kernel holds a drive's lock across each ioctl, so a question to the
// drive would wait for a read in progress: present() answers from what the
// reading thread found and asks the drive nothing itself.
TEST_F(DriveReadingTest, PresentAsksTheDriveNothingWhileAReadIsHeld) {
  drive_.set({"disc " + disc_, "strict on", "bad-sector 40 1 1500"});
  LibcdioDiscSource source(device());
  ASSERT_TRUE(source.open().has_value());
  const std::size_t requestsBefore = drive_.requests().size();

  std::promise<pid_t> readerTid;
  std::thread reader([&] {
    readerTid.set_value(static_cast<pid_t>(::gettid()));
    Bytes sectors(25 * kSector);
    source.readAudioSectors(30, sectors);
  });
  const pid_t tid = readerTid.get_future().get();
  ASSERT_TRUE(support::WaitUntil([&] { return sleeping(tid); }));
  const bool present = source.present();
  const bool readStillHeld = sleeping(tid);
  reader.join();

  EXPECT_TRUE(present);
  EXPECT_TRUE(readStillHeld) << "present() waited for the read";
  const std::string mine = " tid " + std::to_string(::gettid()) + " ";
  const auto requests = drive_.requests();
  for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].find(mine), std::string::npos) << "asked by present(): " << requests[i];
  }
}

}  // namespace
