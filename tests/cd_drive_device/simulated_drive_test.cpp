// SPDX-License-Identifier: GPL-3.0-or-later
// The drive path through the simulated CD-ROM drive: libcdio's own programs
// and the player's LibcdioDiscSource read a generated disc through it as
// through a Linux sr drive, byte for byte; and the drive fails as a drive does.

#include <cdio/cdio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cdaudio/disc/libcdio_disc_source.h"
#include "support/child_process.h"
#include "support/disc_images.h"
#include "support/named_case.h"
#include "support/simulated_drive_control.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;
using Bytes = std::vector<std::byte>;
constexpr std::size_t kSector = DiscSource::kSectorBytes;

// Track frame counts of the test disc: not multiples of a read's 25 sectors.
const std::vector<int32_t> kFrames{150, 101, 75};
constexpr int32_t kLeadOut = 326;

Bytes fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> chars((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  Bytes bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

struct DriveHandle {
  explicit DriveHandle(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
  DriveHandle(const DriveHandle&) = delete;
  DriveHandle& operator=(const DriveHandle&) = delete;
  ~DriveHandle() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  int fd;
};

// The sense of a command sent with SG_IO: "ok" or "KK/AA/QQ".
std::string commandOutcome(int fd, std::vector<uint8_t> cdb, std::span<uint8_t> data = {}) {
  std::array<uint8_t, 32> sense{};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = data.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
  io.cmd_len = static_cast<unsigned char>(cdb.size());
  io.cmdp = cdb.data();
  io.dxferp = data.data();
  io.dxfer_len = static_cast<unsigned>(data.size());
  io.mx_sb_len = sense.size();
  io.sbp = sense.data();
  io.timeout = 10000;
  if (::ioctl(fd, SG_IO, &io) != 0) {
    return "errno " + std::to_string(errno);
  }
  if (io.status == 0) {
    return "ok";
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02X/%02X/%02X", sense[2] & 0x0F, sense[12], sense[13]);
  return text;
}

// READ CD of CD-DA, with the error field asked for: 0 none, 1 the C2 bits,
// 2 the C2 bits and the block error byte.
std::vector<uint8_t> readCd(int32_t lsn, int32_t count, int errorField = 0) {
  const auto bits = static_cast<uint32_t>(lsn);
  return {0xBE,
          0x04,
          static_cast<uint8_t>(bits >> 24),
          static_cast<uint8_t>(bits >> 16),
          static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits),
          0,
          0,
          static_cast<uint8_t>(count),
          static_cast<uint8_t>(0x10 | (errorField << 1)),
          0,
          0};
}

class SimulatedDriveTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!drive_.problem().empty()) {
      GTEST_SKIP() << drive_.problem();
    }
    drive_.serveThisProcess();
    disc_ = makeDisc(QStringLiteral("disc"), 28);
  }

  // A disc of kFrames with names and noise from this seed.
  std::string makeDisc(const QString& name, int seed) {
    const QString sheet = images_.path(name + QStringLiteral(".cue"));
    QStringList arguments{QStringLiteral("--out"),       sheet,
                          QStringLiteral("--title"),     QStringLiteral("Drive Disc"),
                          QStringLiteral("--performer"), QStringLiteral("The Simulators"),
                          QStringLiteral("--noise"),     QString::number(seed)};
    const QStringList titles{QStringLiteral("Opening Sector"), QString(),
                             QStringLiteral("A Track Named At Length To Span Packs")};
    for (std::size_t i = 0; i < kFrames.size(); ++i) {
      arguments << QStringLiteral("--track-frames") << QString::number(kFrames[i]);
      if (!titles[static_cast<qsizetype>(i)].isEmpty()) {
        arguments << QStringLiteral("--track-title") << titles[static_cast<qsizetype>(i)];
      }
    }
    const auto run = DiscImages::runGenerator(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return QFile::encodeName(sheet).toStdString();
  }

  std::string binOf(const std::string& sheet) const {
    return sheet.substr(0, sheet.size() - 4) + ".bin";
  }

  QString device() const { return QString::fromStdString(drive_.devicePath()); }

  DiscImages images_;
  SimulatedDriveControl drive_;
  std::string disc_;
};

TEST_F(SimulatedDriveTest, LibcdioDiscSourceReadsTheTocAndCdTextThroughTheDrive) {
  drive_.set({"disc " + disc_, "strict on"});
  LibcdioDiscSource source(device());

  const std::optional<DiscToc> toc = source.open();

  ASSERT_TRUE(toc.has_value());
  ASSERT_EQ(toc->trackCount(), 3);
  EXPECT_EQ(toc->track(1).startLsn, 0);
  EXPECT_EQ(toc->track(2).startLsn, 150);
  EXPECT_EQ(toc->track(3).startLsn, 251);
  EXPECT_EQ(toc->leadOutLsn(), kLeadOut);
  EXPECT_EQ(toc->text().title, QStringLiteral("Drive Disc"));
  EXPECT_EQ(toc->text().performer, QStringLiteral("The Simulators"));
  EXPECT_EQ(toc->text().trackTitles,
            (std::vector<QString>{QStringLiteral("Opening Sector"), QString(),
                                  QStringLiteral("A Track Named At Length To Span Packs")}));
  EXPECT_FALSE(drive_.requestsWith("CDROMREADTOCHDR -> ok 1..3").empty());
  EXPECT_FALSE(drive_.requestsWith("READ_TOC format 5").empty());
  EXPECT_TRUE(drive_.requestsWith("UNKNOWN").empty());
  EXPECT_TRUE(source.present());
}

TEST_F(SimulatedDriveTest, LibcdioDiscSourceReadsEverySectorByteExact) {
  drive_.set({"disc " + disc_, "strict on"});
  const Bytes disc = fileBytes(binOf(disc_));
  ASSERT_EQ(disc.size(), kLeadOut * kSector);
  LibcdioDiscSource source(device());
  ASSERT_TRUE(source.open().has_value());

  // From the start to the end, then a jump back into track 2.
  Bytes read(disc.size());
  for (int32_t lsn = 0; lsn < kLeadOut; lsn += 25) {
    const auto count = static_cast<std::size_t>(std::min(25, kLeadOut - lsn));
    ASSERT_TRUE(source.readAudioSectors(
        lsn, std::span(read).subspan(static_cast<std::size_t>(lsn) * kSector, count * kSector)))
        << "at " << lsn;
  }
  Bytes again(10 * kSector);
  ASSERT_TRUE(source.readAudioSectors(160, again));

  for (int32_t lsn = 0; lsn < kLeadOut; ++lsn) {
    const auto at = static_cast<std::ptrdiff_t>(lsn) * static_cast<std::ptrdiff_t>(kSector);
    ASSERT_TRUE(std::equal(read.begin() + at, read.begin() + at + kSector, disc.begin() + at))
        << "sector " << lsn;
  }
  EXPECT_TRUE(std::equal(again.begin(), again.end(), disc.begin() + 160 * kSector));
  EXPECT_FALSE(drive_.requestsWith("READ_CD").empty());
  EXPECT_TRUE(drive_.requestsWith("sense").empty());
}

TEST_F(SimulatedDriveTest, CdInfoListsTheTracksAndCdText) {
  drive_.set({"disc " + disc_, "strict on"});

  const ChildProcess info =
      ChildProcess::run({"cd-info", "--no-cddb", "--no-header", drive_.devicePath()},
                        drive_.environment(SimulatedDriveControl::Sanitizers::kNone));

  EXPECT_EQ(info.exitCode, 0) << info.errors;
  for (const char* line :
       {"Vendor                      : SONAVEL", "Disc mode is listed as: CD-DA",
        "  1: 00:02:00  000000 audio", "  2: 00:04:00  000150 audio", "  3: 00:05:26  000251 audio",
        "170: 00:06:26  000326 leadout", "TITLE: Drive Disc", "PERFORMER: The Simulators",
        "TITLE: A Track Named At Length To Span Packs"}) {
    EXPECT_NE(info.output.find(line), std::string::npos) << line << " in\n" << info.output;
  }
  EXPECT_EQ(drive_.requestsWith(" open ").size(), drive_.requestsWith(" close").size());
  EXPECT_FALSE(drive_.requestsWith("READ_TOC format 5").empty());
}

TEST_F(SimulatedDriveTest, CdParanoiaReadsTheDiscByteExact) {
  drive_.set({"disc " + disc_, "strict on"});
  const std::string out = images_.path(QStringLiteral("paranoia.raw")).toStdString();

  const ChildProcess paranoia =
      ChildProcess::run({"cd-paranoia", "-d", drive_.devicePath(), "-r", "--", "1-", out},
                        drive_.environment(SimulatedDriveControl::Sanitizers::kNone));

  ASSERT_EQ(paranoia.exitCode, 0) << paranoia.errors;
  EXPECT_TRUE(fileBytes(out) == fileBytes(binOf(disc_)));
  EXPECT_FALSE(drive_.requestsWith("CDROM_SEND_PACKET READ_CD").empty());
}

// What a handle of the drive says in each state, through the kernel's drive
// status and through a TEST UNIT READY of its own.
struct DriveState {
  const char* name;
  std::vector<std::string> settings;  // "@" stands for the disc
  int status;
  const char* testUnitReady;
  bool tocReads;
};

class SimulatedDriveStates : public SimulatedDriveTest,
                             public testing::WithParamInterface<DriveState> {};

TEST_P(SimulatedDriveStates, AnswerAsADriveDoes) {
  std::vector<std::string> settings{"strict on"};
  for (const std::string& line : GetParam().settings) {
    settings.push_back(line == "@" ? "disc " + disc_ : line);
  }
  drive_.set(settings);
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);

  EXPECT_EQ(::ioctl(handle.fd, CDROM_DRIVE_STATUS, CDSL_CURRENT), GetParam().status);
  EXPECT_EQ(commandOutcome(handle.fd, {0, 0, 0, 0, 0, 0}), GetParam().testUnitReady);
  std::array<uint8_t, kSector> sector{};
  EXPECT_EQ(commandOutcome(handle.fd, readCd(0, 1), sector) == "ok", GetParam().tocReads);
  cdrom_tochdr header{};
  EXPECT_EQ(::ioctl(handle.fd, CDROMREADTOCHDR, &header) == 0, GetParam().tocReads);
  EXPECT_EQ(drive_.requestsWith("-> ENOMEDIUM").empty(), GetParam().tocReads);
}

INSTANTIATE_TEST_SUITE_P(
    Drive, SimulatedDriveStates,
    testing::Values(DriveState{"Ready", {"@"}, CDS_DISC_OK, "ok", true},
                    DriveState{"Empty", {}, CDS_NO_DISC, "02/3A/01", false},
                    DriveState{"TrayOpen", {"@", "tray open"}, CDS_TRAY_OPEN, "02/3A/02", false}),
    named_case::RowName());

TEST_F(SimulatedDriveTest, SpinsUpBeforeItReads) {
  drive_.set({"disc " + disc_, "spin-up-ms 1500", "strict on"});
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);
  EXPECT_EQ(::ioctl(handle.fd, CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DRIVE_NOT_READY);
  EXPECT_EQ(commandOutcome(handle.fd, {0, 0, 0, 0, 0, 0}), "02/04/01");

  // The kernel asks a drive that becomes ready again, 2 s a try.
  cdrom_tochdr header{};
  EXPECT_EQ(::ioctl(handle.fd, CDROMREADTOCHDR, &header), 0);
  EXPECT_EQ(header.cdth_trk1, 3);
  EXPECT_EQ(::ioctl(handle.fd, CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DISC_OK);
}

struct OpenFailure {
  const char* name;
  std::string setting;
  int error;
};

class SimulatedDriveOpen : public SimulatedDriveTest,
                           public testing::WithParamInterface<OpenFailure> {};

TEST_P(SimulatedDriveOpen, FailsWithTheDrivesError) {
  drive_.set({"disc " + disc_, GetParam().setting});

  const int fd = ::open(drive_.devicePath().c_str(), O_RDONLY | O_NONBLOCK);
  const int error = errno;

  EXPECT_EQ(fd, -1);
  EXPECT_EQ(error, GetParam().error);
  EXPECT_FALSE(LibcdioDiscSource(device()).open().has_value());
  EXPECT_EQ(drive_.requestsWith(" open ").size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(Drive, SimulatedDriveOpen,
                         testing::Values(OpenFailure{"NoPermission", "open-error EACCES", EACCES},
                                         OpenFailure{"Unplugged", "unplugged on", ENXIO}),
                         named_case::RowName());

TEST_F(SimulatedDriveTest, AnUnpluggedDriveFailsItsOpenHandles) {
  drive_.set({"disc " + disc_});
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);
  drive_.set({"disc " + disc_, "unplugged on"});

  EXPECT_EQ(::ioctl(handle.fd, CDROM_DRIVE_STATUS, CDSL_CURRENT), -1);
  EXPECT_EQ(errno, ENODEV);
}

TEST_F(SimulatedDriveTest, ABadSectorFailsItsTimesThenReadsByteExact) {
  drive_.set({"disc " + disc_, "bad-sector 160 2 0", "bad-sector 200 always 0", "strict on"});
  const Bytes disc = fileBytes(binOf(disc_));
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);
  std::array<uint8_t, 3 * kSector> sectors{};

  std::vector<std::string> outcomes;
  for (int attempt = 0; attempt < 4; ++attempt) {
    outcomes.push_back(commandOutcome(handle.fd, readCd(159, 3), sectors));
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"03/11/00", "03/11/00", "ok", "ok"}));
  EXPECT_TRUE(std::memcmp(sectors.data(), disc.data() + 159 * kSector, sectors.size()) == 0);
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(commandOutcome(handle.fd, readCd(200, 1), sectors), "03/11/00");
  }
  EXPECT_EQ(commandOutcome(handle.fd, readCd(kLeadOut, 1), sectors), "05/21/00");
}

TEST_F(SimulatedDriveTest, AnotherDiscIsAMediaChangeAndAUnitAttention) {
  drive_.set({"disc " + disc_, "attention on", "strict on"});
  LibcdioDiscSource source(device());
  ASSERT_TRUE(source.open().has_value());
  ASSERT_TRUE(source.present());
  const std::string other = makeDisc(QStringLiteral("other"), 29);
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);

  drive_.set({"disc " + other, "attention on", "strict on"});

  std::array<uint8_t, kSector> sector{};
  EXPECT_EQ(commandOutcome(handle.fd, readCd(0, 1), sector), "06/28/00");
  EXPECT_EQ(commandOutcome(handle.fd, readCd(0, 1), sector), "ok");
  EXPECT_TRUE(std::memcmp(sector.data(), fileBytes(binOf(other)).data(), kSector) == 0);
  // The reading thread asks the drive; present() tells what it found.
  EXPECT_TRUE(source.present());
  source.checkPresence();
  EXPECT_FALSE(source.present());
  EXPECT_EQ(drive_.requestsWith("CDROM_MEDIA_CHANGED -> 1").size(), 1U);
}

// Whether thread `tid` of this process waits in a sleep (the simulated drive's
// time for a read).
bool sleeping(pid_t tid) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  syscall >> number;
  return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

// How one READ CD of a damaged sector came back: the stretch of frames whose
// bytes differ from the disc, the frames whose bytes the C2 bits flag, and the
// block error byte.
struct DamagedRead {
  int firstWrong = -1;
  int wrongFrames = 0;
  int firstFlagged = -1;
  int flaggedFrames = 0;
  int blockError = 0;
  bool operator==(const DamagedRead&) const = default;
};

void PrintTo(const DamagedRead& read, std::ostream* out) {
  *out << "wrong " << read.wrongFrames << " from " << read.firstWrong << ", flagged "
       << read.flaggedFrames << " from " << read.firstFlagged << ", block " << read.blockError;
}

struct DamageCase {
  const char* name;
  std::vector<std::string> settings;
  int errorField;
  std::vector<DamagedRead> reads;  // one a READ CD of sector 160, in turn
};

class SimulatedDriveDamage : public SimulatedDriveTest,
                             public testing::WithParamInterface<DamageCase> {};

TEST_P(SimulatedDriveDamage, SpoilsAndFlagsTheFramesItIsToldTo) {
  std::vector<std::string> settings{"disc " + disc_, "strict on"};
  settings.insert(settings.end(), GetParam().settings.begin(), GetParam().settings.end());
  drive_.set(settings);
  const Bytes disc = fileBytes(binOf(disc_));
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);
  constexpr int kFramesPerSector = static_cast<int>(kSector / 4);
  const int field = GetParam().errorField;
  const std::size_t block = kSector + (field == 1 ? 294 : field == 2 ? 296 : 0);

  std::vector<DamagedRead> reads;
  for (std::size_t i = 0; i < GetParam().reads.size(); ++i) {
    std::vector<uint8_t> answer(block, 0xEE);
    ASSERT_EQ(commandOutcome(handle.fd, readCd(160, 1, field), answer), "ok");
    DamagedRead read;
    for (int frame = 0; frame < kFramesPerSector; ++frame) {
      const auto at = static_cast<std::size_t>(frame) * 4;
      const bool wrong = std::memcmp(answer.data() + at, disc.data() + 160 * kSector + at, 4) != 0;
      const bool flagged =
          field != 0 && ((answer[kSector + at / 8] >> (4 - at % 8)) & 0x0F) == 0x0F;
      if (wrong && read.wrongFrames++ == 0) {
        read.firstWrong = frame;
      }
      if (flagged && read.flaggedFrames++ == 0) {
        read.firstFlagged = frame;
      }
    }
    read.blockError = field == 2 ? answer[kSector + 294] : 0;
    reads.push_back(read);
  }
  EXPECT_EQ(reads, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(
    Drive, SimulatedDriveDamage,
    testing::Values(
        DamageCase{"ScratchFlaggedInC2",
                   {"c2-pointers on", "scratch 160 10 40 flagged"},
                   1,
                   {{10, 40, 10, 40, 0}, {10, 40, 10, 40, 0}}},
        DamageCase{"ScratchFlaggedWithBlockError",
                   {"c2-pointers on", "scratch 160 300 200 flagged"},
                   2,
                   {{300, 200, 300, 200, 0xFF}}},
        DamageCase{"ScratchNotFlagged",
                   {"c2-pointers on", "scratch 160 10 40 unflagged"},
                   2,
                   {{10, 40, -1, 0, 0}}},
        DamageCase{"ScratchReadWithoutC2", {"scratch 160 0 588 flagged"}, 0, {{0, 588, -1, 0, 0}}},
        DamageCase{"JitterThenGood",
                   {"c2-pointers on", "jitter 160 2 flagged"},
                   1,
                   {{100, 48, 100, 48, 0}, {137, 48, 137, 48, 0}, {-1, 0, -1, 0, 0}}},
        DamageCase{"JitterNotFlagged",
                   {"jitter 160 1 unflagged"},
                   0,
                   {{100, 48, -1, 0, 0}, {-1, 0, -1, 0, 0}}}),
    named_case::RowName());

// The capabilities page as set, C2 asked of a drive without them, and the
// speed commands taken or refused, each logged.
struct CapabilityCase {
  const char* name;
  std::vector<std::string> settings;
  uint8_t capabilities;  // byte 5 of the page
  const char* readWithC2;
  const char* setCdSpeed;
  int selectSpeed;  // the ioctl's answer
};

class SimulatedDriveCapabilities : public SimulatedDriveTest,
                                   public testing::WithParamInterface<CapabilityCase> {};

TEST_P(SimulatedDriveCapabilities, AnswerAsSet) {
  std::vector<std::string> settings{"disc " + disc_, "strict on"};
  settings.insert(settings.end(), GetParam().settings.begin(), GetParam().settings.end());
  drive_.set(settings);
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);

  std::array<uint8_t, 64> page{};
  ASSERT_EQ(commandOutcome(handle.fd, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 64, 0}, page), "ok");
  EXPECT_EQ(page[8], 0x2A);
  EXPECT_EQ(page[8 + 5], GetParam().capabilities);
  std::vector<uint8_t> sector(kSector + 294);
  EXPECT_EQ(commandOutcome(handle.fd, readCd(10, 1, 1), sector), GetParam().readWithC2);
  // SET CD SPEED of 706 kB/s (4x) for reading, the most for writing.
  EXPECT_EQ(commandOutcome(handle.fd, {0xBB, 0, 0x02, 0xC2, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}),
            GetParam().setCdSpeed);
  EXPECT_EQ(::ioctl(handle.fd, CDROM_SELECT_SPEED, 4), GetParam().selectSpeed);
  EXPECT_EQ(drive_.requestsWith("SET_CD_SPEED 706").size(), 1U);
  EXPECT_EQ(drive_.requestsWith("CDROM_SELECT_SPEED 4").size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Drive, SimulatedDriveCapabilities,
    testing::Values(
        CapabilityCase{"Plain", {}, 0x03, "05/24/00", "ok", 0},
        CapabilityCase{
            "C2NotAccurate", {"c2-pointers on", "accurate-stream off"}, 0x11, "ok", "ok", 0},
        CapabilityCase{
            "RefusesSpeed", {"c2-pointers on", "speed refused"}, 0x13, "ok", "05/20/00", -1}),
    named_case::RowName());

struct LockCase {
  const char* name;
  const char* lock;
  bool statusWaitsForTheRead;
};

class SimulatedDriveLock : public SimulatedDriveTest,
                           public testing::WithParamInterface<LockCase> {};

TEST_P(SimulatedDriveLock, HoldsTheDriveAcrossARead) {
  drive_.set({"disc " + disc_, "read-ms 1500", GetParam().lock, "strict on"});
  const DriveHandle reading(drive_.devicePath());
  const DriveHandle asking(drive_.devicePath());
  ASSERT_GE(reading.fd, 0);
  ASSERT_GE(asking.fd, 0);

  std::promise<pid_t> readerTid;
  std::thread reader([&] {
    readerTid.set_value(::gettid());
    std::array<uint8_t, kSector> sector{};
    commandOutcome(reading.fd, readCd(0, 1), sector);
  });
  const pid_t tid = readerTid.get_future().get();
  ASSERT_TRUE(support::WaitUntil([&] { return sleeping(tid); }));
  const int status = ::ioctl(asking.fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  reader.join();

  EXPECT_EQ(status, CDS_DISC_OK);
  const auto requests = drive_.requests();
  const auto at = [&](const std::string& text) {
    return std::find_if(requests.begin(), requests.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  ASSERT_NE(at("READ_CD"), requests.end());
  ASSERT_NE(at("CDROM_DRIVE_STATUS"), requests.end());
  EXPECT_EQ(at("READ_CD") < at("CDROM_DRIVE_STATUS"), GetParam().statusWaitsForTheRead);
  EXPECT_NE(at("READ_CD")->find(" tid " + std::to_string(tid) + " "), std::string::npos);
  EXPECT_NE(at("CDROM_DRIVE_STATUS")->find(" tid " + std::to_string(::gettid()) + " "),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Drive, SimulatedDriveLock,
                         testing::Values(LockCase{"On", "lock on", true},
                                         LockCase{"Off", "lock off", false}),
                         named_case::RowName());

TEST_F(SimulatedDriveTest, AnswersTheCdromIoctlsOfItsDisc) {
  drive_.set({"disc " + disc_, "strict on"});
  const Bytes disc = fileBytes(binOf(disc_));
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);

  EXPECT_EQ(::ioctl(handle.fd, CDROM_DISC_STATUS), CDS_AUDIO);
  EXPECT_NE(::ioctl(handle.fd, CDROM_GET_CAPABILITY) & CDC_GENERIC_PACKET, 0);
  // Sector 10 at its address and at 00:02:10.
  for (const int format : {CDROM_LBA, CDROM_MSF}) {
    std::array<uint8_t, 3 * kSector> frames{};
    cdrom_read_audio audio{};
    audio.addr_format = static_cast<uint8_t>(format);
    if (format == CDROM_LBA) {
      audio.addr.lba = 10;
    } else {
      audio.addr.msf = {0, 2, 10};
    }
    audio.nframes = 3;
    audio.buf = frames.data();
    ASSERT_EQ(::ioctl(handle.fd, CDROMREADAUDIO, &audio), 0);
    EXPECT_TRUE(std::memcmp(frames.data(), disc.data() + 10 * kSector, frames.size()) == 0);
  }
  cdrom_timed_media_change_info change{};
  ASSERT_EQ(::ioctl(handle.fd, CDROM_TIMED_MEDIA_CHANGE, &change), 0);
  EXPECT_EQ(change.media_flags, 0U);

  drive_.set({"disc " + makeDisc(QStringLiteral("other"), 30), "strict on"});

  ASSERT_EQ(::ioctl(handle.fd, CDROM_TIMED_MEDIA_CHANGE, &change), 0);
  EXPECT_EQ(change.media_flags, MEDIA_CHANGED_FLAG);
  ASSERT_EQ(::ioctl(handle.fd, CDROM_TIMED_MEDIA_CHANGE, &change), 0);
  EXPECT_EQ(change.media_flags, 0U);
}

TEST_F(SimulatedDriveTest, TellsAMixedDiscFromItsTableOfContents) {
  const QString mixed = images_.make(QStringLiteral("mixed"), {100, 50}, 80);
  drive_.set({"disc " + QFile::encodeName(mixed).toStdString(), "strict on"});
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);

  EXPECT_EQ(::ioctl(handle.fd, CDROM_DISC_STATUS), CDS_MIXED);
  std::array<uint8_t, kSector> sector{};
  EXPECT_EQ(commandOutcome(handle.fd, readCd(160, 1), sector), "05/64/00");
  LibcdioDiscSource source(device());
  const auto toc = source.open();
  ASSERT_TRUE(toc.has_value());
  ASSERT_EQ(toc->trackCount(), 3);
  EXPECT_TRUE(toc->track(2).audio);
  EXPECT_FALSE(toc->track(3).audio);
}

// CRC-16/CCITT as CD-TEXT packs carry it, worked out here apart from the
// simulator: polynomial 0x1021, start 0 (its check value over "123456789" is
// 0x31C3); a pack stores it inverted.
uint16_t crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (const uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 15) & 1) != ((byte >> bit) & 1);
      crc = static_cast<uint16_t>(crc << 1);
      if (top) {
        crc ^= 0x1021;
      }
    }
  }
  return crc;
}

TEST_F(SimulatedDriveTest, CdTextPacksCarryTheirCrc) {
  const std::string check = "123456789";
  ASSERT_EQ(crc16({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x31C3);
  drive_.set({"disc " + disc_, "strict on"});
  const DriveHandle handle(drive_.devicePath());
  ASSERT_GE(handle.fd, 0);
  std::vector<uint8_t> reply(4096);

  ASSERT_EQ(commandOutcome(handle.fd, {0x43, 0x02, 0x05, 0, 0, 0, 0, 0x10, 0x00, 0}, reply), "ok");

  const std::size_t length = static_cast<std::size_t>(reply[0] << 8 | reply[1]) + 2U;
  ASSERT_GT(length, 4U);
  ASSERT_EQ((length - 4) % 18, 0U);
  std::size_t sizePacks = 0;
  for (std::size_t at = 4; at < length; at += 18) {
    const auto crc = static_cast<uint16_t>(~crc16({reply.data() + at, 16}));
    EXPECT_EQ(reply[at + 16] << 8 | reply[at + 17], crc) << "pack at " << at;
    EXPECT_EQ(reply[at + 2], (at - 4) / 18) << "sequence number of the pack at " << at;
    sizePacks += reply[at] == 0x8F ? 1U : 0U;
  }
  EXPECT_EQ(sizePacks, 3U);
}

// The built program plays from the simulated drive: with the sanitizer's
// runtime ahead of the simulator in LD_PRELOAD (for the sanitizer build), its
// drive requests reach the drive, none is unknown to strict mode, and it ends
// on SIGTERM as it always does.
TEST_F(SimulatedDriveTest, TheBuiltProgramPlaysFromTheDrive) {
  drive_.set({"disc " + disc_, "strict on"});
  std::vector<std::string> environment =
      drive_.environment(SimulatedDriveControl::Sanitizers::kAsThisProcess);
  environment.push_back("SONAVEL_CDROM=" + drive_.devicePath());
  environment.push_back("XDG_CONFIG_HOME=" + images_.path(QStringLiteral("config")).toStdString());
  environment.push_back("SONAVEL_REGISTRY_DIR=" +
                        images_.path(QStringLiteral("registry")).toStdString());

  const pid_t program = support::StartProgram(
      SONAVEL_BINARY, environment, images_.path(QStringLiteral("stderr.txt")).toStdString());
  ASSERT_GT(program, 0);
  const bool played = support::WaitUntil(
      [&] { return drive_.requestsWith("READ_CD").size() >= 10; }, std::chrono::seconds(30));
  ::kill(program, SIGTERM);

  EXPECT_TRUE(played);
  EXPECT_EQ(support::WaitForExit(program), 0);
  EXPECT_FALSE(drive_.requestsWith("CDROMREADTOCHDR -> ok 1..3").empty());
  EXPECT_TRUE(drive_.requestsWith("UNKNOWN").empty());
}

// libcdio finds the system's default drive at /dev/cdrom; on a machine that has
// none, the simulated drive serves that path with a faked block node.
TEST_F(SimulatedDriveTest, IsFoundAsTheDefaultDriveWithAFakedNode) {
  SimulatedDriveControl defaultDrive("/dev/cdrom");
  if (!defaultDrive.problem().empty()) {
    GTEST_SKIP() << defaultDrive.problem();
  }
  defaultDrive.serveThisProcess();
  defaultDrive.set({"disc " + disc_, "strict on"});
  LibcdioDiscSource source{QString()};

  const std::optional<DiscToc> toc = source.open();

  ASSERT_TRUE(toc.has_value());
  EXPECT_EQ(toc->trackCount(), 3);
  Bytes sectors(25 * kSector);
  ASSERT_TRUE(source.readAudioSectors(40, sectors));
  EXPECT_TRUE(
      std::equal(sectors.begin(), sectors.end(), fileBytes(binOf(disc_)).begin() + 40 * kSector));
  EXPECT_FALSE(defaultDrive.requestsWith("CDROM_GET_CAPABILITY").empty());
  EXPECT_FALSE(defaultDrive.requestsWith("READ_CD").empty());
}

struct StrictCase {
  const char* name;
  const char* strict;
  bool survives;
};

class SimulatedDriveStrict : public SimulatedDriveTest,
                             public testing::WithParamInterface<StrictCase> {};

TEST_P(SimulatedDriveStrict, LogsARequestItDoesNotKnow) {
  drive_.set({"disc " + disc_, GetParam().strict});

  const pid_t child = support::RunInChild([&] {
    const DriveHandle handle(drive_.devicePath());
    return handle.fd >= 0 && ::ioctl(handle.fd, CDROMEJECT) == -1 && errno == EINVAL;
  });

  EXPECT_EQ(support::WaitForExit(child), GetParam().survives ? 0 : -1);
  EXPECT_EQ(drive_.requestsWith("ioctl 0x5309 -> UNKNOWN").size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Drive, SimulatedDriveStrict,
                         testing::Values(StrictCase{"On", "strict on", false},
                                         StrictCase{"Off", "strict off", true}),
                         named_case::RowName());

}  // namespace
