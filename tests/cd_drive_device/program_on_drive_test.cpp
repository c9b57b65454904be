// SPDX-License-Identifier: GPL-3.0-or-later
// The built program playing from the simulated drive, as a user runs it: the
// sound it makes is recorded from the test sound server and matched sample
// for sample against the disc, and what it writes to stderr and asks the
// drive is read back. Every case runs the sanitizer build and, when the tests
// were configured with one (make test does), the release build: a crash
// inside a library can be invisible to the sanitizers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/named_case.h"
#include "support/simulated_drive_control.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr std::ptrdiff_t kSamplesPerSector = 588;
// The test disc: noisy, two tracks of 150 and 900 frames.
constexpr int32_t kTrack2 = 150;

// A build of the program: the sanitizer build the tests belong to, or the
// release build that make test names.
struct Build {
  std::string name;
  std::string binary;
  SimulatedDriveControl::Sanitizers sanitizers;
};

std::vector<Build> builds() {
  return {{"Sanitized", SONAVEL_BINARY, SimulatedDriveControl::Sanitizers::kAsThisProcess},
          {"Release", SONAVEL_RELEASE_BINARY, SimulatedDriveControl::Sanitizers::kNone}};
}

// Each row of `rows` once for each build, named after both.
template <typename Row>
std::vector<std::pair<Row, Build>> forEachBuild(const std::vector<Row>& rows) {
  std::vector<std::pair<Row, Build>> crossed;
  for (const Build& build : builds()) {
    for (const Row& row : rows) {
      crossed.emplace_back(row, build);
    }
  }
  return crossed;
}

struct CrossedName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.first.name) + info.param.second.name;
  }
};

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    all.push_back(line);
  }
  return all;
}

// One run of the program on the simulated drive, its stderr kept in a file. A
// program still running at the end is killed.
class ProgramRun {
 public:
  ProgramRun(const Build& build, const std::vector<std::string>& environment,
             const std::string& errorsPath)
      : errorsPath_(errorsPath),
        pid_(support::StartProgram(build.binary, environment, errorsPath)) {}
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun() {
    if (started() && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  void terminate() const {
    if (started()) {
      ::kill(pid_, SIGTERM);
    }
  }

  // Whether it ended within `limit`.
  bool endsWithin(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (started() && !status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        break;
      }
      if (Clock::now() >= deadline) {
        return false;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }
  bool running() {
    if (!started() || status_) {
      return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return false;
    }
    return true;
  }
  // "exit N" or "signal N" once it has ended, else "running" (or "not started").
  std::string outcome() {
    if (!started()) {
      return "not started";
    }
    if (running()) {
      return "running";
    }
    return WIFEXITED(*status_) ? "exit " + std::to_string(WEXITSTATUS(*status_))
                               : "signal " + std::to_string(WTERMSIG(*status_));
  }
  std::string errors() const { return fileText(errorsPath_); }
  // For a failure message: the outcome, for a program that still runs what
  // each of its threads is and waits in (a child that never reached the
  // program shows the test's name), then its stderr.
  std::string report() {
    std::string text = outcome();
    if (running()) {
      const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
      std::error_code error;
      for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name = fileText(task.path() / "comm");
        name.erase(name.find_last_not_of('\n') + 1);
        text += "\n  thread " + task.path().filename().string() + " " + name + " waits in " +
                fileText(task.path() / "wchan");
      }
    }
    return text + "\nstderr:\n" + errors();
  }

 private:
  std::string errorsPath_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The program plays a noisy two-track disc of 150 + 900 frames from the drive.
class ProgramOnDrive : public testing::Test {
 protected:
  void SetUp() override {
    if (!drive_.problem().empty()) {
      GTEST_SKIP() << drive_.problem();
    }
    if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
      GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests";
    }
    disc_ = makeDisc(QStringLiteral("disc"), {kTrack2, 900}, 7);
    recording_ = std::make_unique<MonitorRecording>();
  }

  std::string makeDisc(const QString& name, const std::vector<int32_t>& frames, int seed,
                       int32_t dataFrames = 0) {
    const QString sheet = images_.path(name + QStringLiteral(".cue"));
    QStringList arguments{QStringLiteral("--out"),   sheet,
                          QStringLiteral("--title"), QStringLiteral("Drive Disc"),
                          QStringLiteral("--noise"), QString::number(seed)};
    for (const int32_t count : frames) {
      arguments << QStringLiteral("--track-frames") << QString::number(count);
    }
    if (dataFrames > 0) {
      arguments << QStringLiteral("--data-track-frames") << QString::number(dataFrames);
    }
    const auto run = DiscImages::runGenerator(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return QFile::encodeName(sheet).toStdString();
  }

  // Starts `build` on the drive; SONAVEL_CDROM names the drive unless `cdrom`
  // says otherwise ("" leaves it unset).
  std::unique_ptr<ProgramRun> start(const Build& build,
                                    std::optional<std::string> cdrom = std::nullopt) {
    if (build.binary.empty()) {
      return nullptr;
    }
    std::vector<std::string> environment = drive_.environment(build.sanitizers);
    environment.push_back(cdrom && cdrom->empty()
                              ? "SONAVEL_CDROM"
                              : "SONAVEL_CDROM=" + cdrom.value_or(drive_.devicePath()));
    environment.push_back("XDG_CONFIG_HOME=" +
                          images_.path(QStringLiteral("config")).toStdString());
    environment.push_back("SONAVEL_REGISTRY_DIR=" +
                          images_.path(QStringLiteral("registry")).toStdString());
    auto run = std::make_unique<ProgramRun>(
        build, environment, images_.path(QStringLiteral("stderr.txt")).toStdString());
    EXPECT_TRUE(run->started());
    return run;
  }

  // The disc's left channel, sectors [from, from + count).
  std::vector<int16_t> sectorsOf(const std::string& sheet, int32_t from, int32_t count) const {
    const std::vector<int16_t> all = tone_analysis::imageSamples(QString::fromStdString(sheet));
    const auto first = all.begin() + static_cast<std::ptrdiff_t>(from) * kSamplesPerSector;
    return {first, first + static_cast<std::ptrdiff_t>(count) * kSamplesPerSector};
  }

  // Waits up to `limit` until the recording holds `wanted`; where it begins.
  std::optional<std::size_t> waitToHear(const std::vector<int16_t>& wanted, seconds limit) {
    std::optional<std::size_t> at;
    support::WaitUntil(
        [&] { return (at = tone_analysis::find(recording_->samples(), wanted)).has_value(); },
        limit);
    return at;
  }

  bool waitForRequest(const std::string& text, std::size_t count = 1, seconds limit = seconds(20)) {
    return support::WaitUntil([&] { return drive_.requestsWith(text).size() >= count; }, limit);
  }

  DiscImages images_;
  SimulatedDriveControl drive_;
  std::string disc_;
  std::unique_ptr<MonitorRecording> recording_;
};

#define SKIP_WITHOUT(run)                                                          \
  if (!(run)) {                                                                    \
    GTEST_SKIP() << "no release build named: make test configures the tests with " \
                    "-DSONAVEL_RELEASE_BINARY=build/release/sonavel";              \
  }

// --- unreadable sectors

struct BadSector {
  const char* name;
  int32_t lsn;
  const char* failures;  // a count, or "always"
};

class ProgramOnDriveBadSector : public ProgramOnDrive,
                                public testing::WithParamInterface<std::pair<BadSector, Build>> {};

// A sector that reads after a few failures is heard as it is on the disc; one
// that never reads is concealed in its own 1/75 s (never silence), and the
// disc plays on after it, in the drive's byte order.
TEST_P(ProgramOnDriveBadSector, PlaysOnSampleForSample) {
  const auto& [bad, build] = GetParam();
  const bool always = std::string(bad.failures) == "always";
  drive_.set({"disc " + disc_, "strict on",
              "bad-sector " + std::to_string(bad.lsn) + ' ' + bad.failures + " 0"});
  auto program = start(build);
  SKIP_WITHOUT(program);

  // What follows the bad sector, and for a sector that reads in the end, the
  // bad sector itself with one on each side.
  const int32_t from = always ? bad.lsn + 1 : bad.lsn - 1;
  const auto heard = waitToHear(sectorsOf(disc_, from, 8), seconds(30));

  ASSERT_TRUE(heard.has_value()) << program->report();
  EXPECT_FALSE(drive_.requestsWith("03/11/00").empty()) << "the sector never failed";
  const auto recorded = recording_->samples();
  if (always) {
    ASSERT_GE(*heard, kSamplesPerSector);
    const auto badSector =
        std::span(recorded).subspan(*heard - kSamplesPerSector, kSamplesPerSector);
    EXPECT_FALSE(tone_analysis::silent(badSector)) << "the unreadable sector is silence";
    if (bad.lsn > 0) {
      const auto before = sectorsOf(disc_, bad.lsn - 1, 1);
      ASSERT_GE(*heard, 2 * kSamplesPerSector);
      EXPECT_TRUE(std::equal(before.begin(), before.end(),
                             recorded.begin() + static_cast<std::ptrdiff_t>(*heard) -
                                 2 * static_cast<std::ptrdiff_t>(kSamplesPerSector)))
          << "the sector before the unreadable one was not heard as it is";
    }
  }
  EXPECT_TRUE(program->running()) << program->outcome();
  program->terminate();
  ASSERT_TRUE(program->endsWithin(seconds(10)));
  EXPECT_EQ(program->outcome(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Drive, ProgramOnDriveBadSector,
                         testing::ValuesIn(forEachBuild<BadSector>({
                             {"Lsn0Unreadable", 0, "always"},
                             {"Lsn1Unreadable", 1, "always"},
                             {"Lsn2Unreadable", 2, "always"},
                             {"Lsn3Unreadable", 3, "always"},
                             {"Track2StartUnreadable", kTrack2, "always"},
                             {"MidTrackUnreadable", 400, "always"},
                             {"Lsn1ReadsAfterTwoFailures", 1, "2"},
                             {"MidTrackReadsAfterThreeFailures", 400, "3"},
                         })),
                         CrossedName());

// --- damage of every kind, sample by sample
//
// The disc's tones carry noise (peak 2,047 against the tone's 9,830), which
// tells every stretch of the recording apart; no concealment can guess the
// noise, so a concealed stretch is at best about 12 dB from the disc (the
// noise twice over), where silence is 0 dB and a click far below.

// The largest second difference of `samples`.
double largestStep(std::span<const int16_t> samples) {
  double largest = 0;
  for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
    largest = std::max(largest, std::abs(static_cast<double>(samples[i + 1]) -
                                         2 * static_cast<double>(samples[i]) +
                                         static_cast<double>(samples[i - 1])));
  }
  return largest;
}

// The longest run of silent samples in `samples`.
std::size_t longestSilence(std::span<const int16_t> samples) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const int16_t sample : samples) {
    run = std::abs(static_cast<int>(sample)) <= tone_analysis::kSilence ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

struct Damage {
  const char* name;
  std::vector<std::string> settings;  // "@" stands for the damaged sector
  int32_t sectors;                    // damaged from kDamageAt on
  // Least signal to error of the damaged sectors against the disc, in dB;
  // 0 for a stretch heard exactly, below 0 for a mute.
  double leastSignalToError;
  bool speedRefused = false;
};

constexpr int32_t kDamageAt = 800;  // 10.7 s in: the read-ahead is full

class ProgramOnDriveDamage : public ProgramOnDrive,
                             public testing::WithParamInterface<std::pair<Damage, Build>> {};

// Scratched, unreadable, slow and jittering sectors, with and without C2
// bits: the sound around them is the disc's, sample for sample; in them it is
// concealed (close to the tone, no step larger than the tone's own) or, past
// the limit, muted between fades; there is no other silence; and the drive
// was asked to turn at 4x.
TEST_P(ProgramOnDriveDamage, IsConcealedWithoutAClickOrAGap) {
  const auto& [damage, build] = GetParam();
  const std::string disc = makeDisc(QStringLiteral("tones"), {kTrack2, 1500}, 7);
  std::vector<std::string> settings{"disc " + disc, "strict on"};
  for (const std::string& line : damage.settings) {
    const auto at = line.find('@');
    settings.push_back(at == std::string::npos
                           ? line
                           : line.substr(0, at) + std::to_string(kDamageAt) + line.substr(at + 1));
  }
  drive_.set(settings);
  auto program = start(build);
  SKIP_WITHOUT(program);

  // Five sectors on each side of the damage.
  constexpr int32_t kAround = 5;
  const int32_t first = kDamageAt - kAround;
  const int32_t count = damage.sectors + 2 * kAround;
  const auto after =
      waitToHear(sectorsOf(disc, kDamageAt + damage.sectors + kAround, 8), seconds(40));
  ASSERT_TRUE(after.has_value()) << program->report();
  const auto recorded = recording_->samples();
  ASSERT_GE(*after, static_cast<std::size_t>(count) * kSamplesPerSector);
  const auto heard =
      std::span(recorded).subspan(*after - static_cast<std::size_t>(count) * kSamplesPerSector,
                                  static_cast<std::size_t>(count) * kSamplesPerSector);
  const std::vector<int16_t> clean = sectorsOf(disc, first, count);

  const auto damaged = [&](std::span<const int16_t> of) {
    return of.subspan(kAround * kSamplesPerSector,
                      static_cast<std::size_t>(damage.sectors) * kSamplesPerSector);
  };
  EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + kAround * kSamplesPerSector, heard.begin()))
      << "the sound before the damage is not the disc's";
  EXPECT_TRUE(std::equal(clean.end() - kAround * kSamplesPerSector, clean.end(),
                         heard.end() - kAround * kSamplesPerSector))
      << "the sound after the damage is not the disc's";
  EXPECT_LE(largestStep(heard), 1.3 * largestStep(clean) + 4) << "a click";
  double signal = 0;
  double error = 0;
  for (std::size_t i = 0; i < damaged(heard).size(); ++i) {
    const double difference = static_cast<double>(damaged(clean)[i]) - damaged(heard)[i];
    signal += static_cast<double>(damaged(clean)[i]) * damaged(clean)[i];
    error += difference * difference;
  }
  const double signalToError = 10 * std::log10(signal / std::max(error, 1.0));
  if (damage.leastSignalToError == 0) {
    EXPECT_EQ(error, 0) << "the damaged sectors are not heard as they are on the disc";
  } else if (damage.leastSignalToError > 0) {
    EXPECT_GE(signalToError, damage.leastSignalToError);
  }
  // No silence but a mute's own, within the damage and less its fades of 3 ms.
  const std::size_t mute = damage.leastSignalToError < 0
                               ? static_cast<std::size_t>(damage.sectors) * kSamplesPerSector
                               : 0;
  EXPECT_LE(longestSilence(heard), std::max<std::size_t>(mute, 4));
  EXPECT_GE(longestSilence(heard), mute > 0 ? mute - 2 * 132 : 0);
  if (damage.speedRefused) {
    // Asked once each way, then no more.
    EXPECT_EQ(drive_.requestsWith("SET_CD_SPEED").size(), 1U);
    EXPECT_EQ(drive_.requestsWith("CDROM_SELECT_SPEED").size(), 1U);
  } else {
    EXPECT_FALSE(drive_.requestsWith("SET_CD_SPEED 706 -> ok").empty())
        << "the drive was not asked for 4x";
  }
  EXPECT_TRUE(program->running()) << program->outcome();
  program->terminate();
  ASSERT_TRUE(program->endsWithin(seconds(10)));
  EXPECT_EQ(program->outcome(), "exit 0");
}

std::vector<std::string> fiftyBadSectors() {
  std::vector<std::string> lines;
  for (int32_t lsn = kDamageAt; lsn < kDamageAt + 50; ++lsn) {
    lines.push_back("bad-sector " + std::to_string(lsn) + " always 0");
  }
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Drive, ProgramOnDriveDamage,
    testing::ValuesIn(forEachBuild<Damage>({
        {"ScratchesFlagged",
         {"c2-pointers on", "scratch @ 10 40 flagged", "scratch 801 300 200 flagged"},
         2,
         8},
        {"NeverReadsAtOnce", {"c2-pointers on", "bad-sector @ always 0"}, 1, 8},
        {"NeverReadsSlowly", {"c2-pointers on", "bad-sector @ always 1500"}, 1, 8},
        {"NeverReadsWithoutC2", {"bad-sector @ always 0"}, 1, 8},
        {"JittersWithoutC2", {"bad-sector @ 1 0", "jitter @ 2 unflagged"}, 1, 0},
        {"JittersFlagged", {"c2-pointers on", "jitter @ 2 flagged"}, 1, 0},
        {"FiftySectors", fiftyBadSectors(), 50, -1},
        {"RefusesSpeedFlagged",
         {"c2-pointers on", "speed refused", "scratch @ 10 40 flagged"},
         1,
         8,
         true},
    })),
    CrossedName());

// --- a drive that grinds on a bad sector

class ProgramOnDriveBuild : public ProgramOnDrive, public testing::WithParamInterface<Build> {};

struct BuildName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// Two seconds for each failed read of a sector: the program's own threads wait
// for the drive, never the user-interface thread, so SIGTERM ends it at once.
// The bound only catches a program that waits for the drive.
TEST_P(ProgramOnDriveBuild, EndsOnSigtermWhileTheDriveGrinds) {
  drive_.set({"disc " + disc_, "strict on", "bad-sector 100 always 2000"});
  auto program = start(GetParam());
  SKIP_WITHOUT(program);
  ASSERT_TRUE(waitForRequest("03/11/00")) << program->errors();
  // The drive is now in a failing read of two seconds, or about to be.
  ASSERT_TRUE(program->running()) << program->outcome();

  program->terminate();

  EXPECT_TRUE(program->endsWithin(milliseconds(2500))) << "still running 2.5 s after SIGTERM";
  EXPECT_EQ(program->outcome(), "exit 0");
}

// A disc just put in: the drive is becoming ready (02/04/01) for seconds. That
// is no empty drive: start-up waits for it, and the disc plays.
TEST_P(ProgramOnDriveBuild, WaitsForADriveBecomingReadyThenPlays) {
  drive_.set({"disc " + disc_, "strict on", "spin-up-ms 4000"});
  auto program = start(GetParam());
  SKIP_WITHOUT(program);

  const auto heard = waitToHear(sectorsOf(disc_, 10, 8), seconds(30));

  EXPECT_TRUE(heard.has_value()) << program->report();
  EXPECT_TRUE(program->running()) << program->outcome();
  program->terminate();
  ASSERT_TRUE(program->endsWithin(seconds(10)));
  EXPECT_EQ(program->outcome(), "exit 0");
}

// SIGTERM while start-up waits for the drive ends the program; the bound only
// catches a program that waits for the drive first.
TEST_P(ProgramOnDriveBuild, EndsOnSigtermWhileWaitingForTheDrive) {
  drive_.set({"disc " + disc_, "strict on", "spin-up-ms 15000"});
  auto program = start(GetParam());
  SKIP_WITHOUT(program);
  ASSERT_TRUE(waitForRequest(" open ")) << program->errors();
  ASSERT_TRUE(support::WaitUntil([&] { return !program->running(); }, seconds(1)) == false)
      << "ended before it was told: " << program->outcome() << "; stderr:\n"
      << program->errors();

  program->terminate();

  EXPECT_TRUE(program->endsWithin(milliseconds(2500))) << "still running 2.5 s after SIGTERM";
  EXPECT_EQ(program->outcome(), "exit 0");
  EXPECT_TRUE(drive_.requestsWith("READ_CD").empty());
}

// With SONAVEL_CDROM unset the program finds the system's default drive, which
// the simulated drive serves at /dev/cdrom.
TEST_P(ProgramOnDriveBuild, PlaysTheDefaultDrive) {
  SimulatedDriveControl defaultDrive("/dev/cdrom");
  if (!defaultDrive.problem().empty()) {
    GTEST_SKIP() << defaultDrive.problem();
  }
  defaultDrive.set({"disc " + disc_, "strict on"});
  const Build& build = GetParam();
  if (build.binary.empty()) {
    SKIP_WITHOUT(false);
  }
  ProgramRun program(
      build,
      [&] {
        auto environment = defaultDrive.environment(build.sanitizers);
        environment.push_back("SONAVEL_CDROM");
        environment.push_back("XDG_CONFIG_HOME=" +
                              images_.path(QStringLiteral("config")).toStdString());
        environment.push_back("SONAVEL_REGISTRY_DIR=" +
                              images_.path(QStringLiteral("registry")).toStdString());
        return environment;
      }(),
      images_.path(QStringLiteral("stderr.txt")).toStdString());

  const auto heard = waitToHear(sectorsOf(disc_, 10, 8), seconds(20));

  EXPECT_TRUE(heard.has_value()) << program.report();
  EXPECT_FALSE(defaultDrive.requestsWith("READ_TOC format 5").empty())
      << defaultDrive.requests().size() << " requests to the drive";
  program.terminate();
  ASSERT_TRUE(program.endsWithin(seconds(10)));
  EXPECT_EQ(program.outcome(), "exit 0");
}

// No permission to open the drive: one line on stderr names the drive and the
// way to get it, then the no-disc notice, and the program ends as without a
// disc.
TEST_P(ProgramOnDriveBuild, TellsWhoMayNotOpenTheDriveHowTo) {
  drive_.set({"disc " + disc_, "strict on", "open-error EACCES"});
  auto program = start(GetParam());
  SKIP_WITHOUT(program);

  ASSERT_TRUE(program->endsWithin(seconds(20))) << program->errors();

  EXPECT_EQ(program->outcome(), "exit 0");
  std::vector<std::string> told;
  for (const std::string& line : lines(program->errors())) {
    if (line.find(drive_.devicePath()) != std::string::npos) {
      told.push_back(line);
    }
  }
  ASSERT_EQ(told.size(), 1U) << program->errors();
  EXPECT_NE(told.front().find("cdrom"), std::string::npos) << told.front();
}

// A FIFO where the catalogue and the registry belong: neither is waited for.
// Each is refused in one line, the disc plays as with the files missing, and
// SIGTERM ends the program. (The tests run offline: online.conf is not read.)
TEST_P(ProgramOnDriveBuild, PlaysOnWithFifosWhereItsFilesBelong) {
  drive_.set({"disc " + disc_, "strict on"});
  const QString config = images_.path(QStringLiteral("config/sonavel"));
  const QString registry = images_.path(QStringLiteral("registry"));
  ASSERT_TRUE(QDir().mkpath(config));
  ASSERT_TRUE(QDir().mkpath(registry));
  const std::vector<QString> fifos = {config + QStringLiteral("/settings.sqlite3"),
                                      registry + QStringLiteral("/HKEY_LOCAL_MACHINE.sqlite3")};
  for (const QString& fifo : fifos) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  }
  auto program = start(GetParam());
  SKIP_WITHOUT(program);

  const auto heard = waitToHear(sectorsOf(disc_, 10, 8), seconds(30));

  ASSERT_TRUE(heard.has_value()) << program->report();
  program->terminate();
  ASSERT_TRUE(program->endsWithin(milliseconds(2500))) << "still running 2.5 s after SIGTERM";
  EXPECT_EQ(program->outcome(), "exit 0");
  const std::vector<std::string> said = lines(program->errors());
  // The registry's refusal is the registration's own line, which names the key.
  for (const std::string& named :
       {fifos[0].toStdString(), std::string("sonavel.cRegistry: error")}) {
    EXPECT_EQ(std::count_if(
                  said.begin(), said.end(),
                  [&](const std::string& line) { return line.find(named) != std::string::npos; }),
              1)
        << named << " in\n"
        << program->errors();
  }
}

INSTANTIATE_TEST_SUITE_P(Drive, ProgramOnDriveBuild, testing::ValuesIn(builds()), BuildName());

// --- the disc taken away while it plays

struct DiscGone {
  const char* name;
  // "@" stands for the disc that plays, "@other" for another one.
  std::vector<std::string> settings;
};

class ProgramOnDriveDiscGone : public ProgramOnDrive,
                               public testing::WithParamInterface<std::pair<DiscGone, Build>> {};

// As for a disc taken out: the notice, then the end with status 0; nothing on
// stderr, and no walk over a disc that is gone.
TEST_P(ProgramOnDriveDiscGone, EndsWithTheNoticeQuietly) {
  const auto& [gone, build] = GetParam();
  drive_.set({"disc " + disc_, "strict on"});
  auto program = start(build);
  SKIP_WITHOUT(program);
  ASSERT_TRUE(waitToHear(sectorsOf(disc_, 10, 8), seconds(20)).has_value()) << program->errors();
  const std::string other = makeDisc(QStringLiteral("other"), {300}, 8);
  const std::size_t errorsBefore = program->errors().size();
  std::vector<std::string> settings{"strict on"};
  for (const std::string& line : gone.settings) {
    settings.push_back(line == "@" ? "disc " + disc_ : line == "@other" ? "disc " + other : line);
  }

  drive_.set(settings);

  ASSERT_TRUE(program->endsWithin(seconds(20))) << program->errors();
  EXPECT_EQ(program->outcome(), "exit 0");
  // Qt's offscreen platform, which these runs use, says this when a window of
  // the program comes to the front; nothing else may be said.
  std::vector<std::string> told = lines(program->errors().substr(errorsBefore));
  std::erase(told, "This plugin does not support raise()");
  EXPECT_TRUE(told.empty()) << program->errors().substr(errorsBefore);
}

INSTANTIATE_TEST_SUITE_P(Drive, ProgramOnDriveDiscGone,
                         testing::ValuesIn(forEachBuild<DiscGone>({
                             {"TrayOpened", {"@", "tray open"}},
                             {"DiscSwapped", {"@other"}},
                             {"Unplugged", {"@", "unplugged on"}},
                         })),
                         CrossedName());

// --- a disc with a data track

struct MixedDisc {
  const char* name;
  bool dataFirst;
};

class ProgramOnDriveMixedDisc : public ProgramOnDrive,
                                public testing::WithParamInterface<std::pair<MixedDisc, Build>> {
 protected:
  static constexpr int32_t kAudioFrames = 300;
  static constexpr int32_t kDataFrames = 100;

  // The generator's disc of one audio track and a data track after it, or the
  // same sectors with the data track first; the audio track's first LSN.
  int32_t makeMixedDisc(bool dataFirst, std::string& sheet) {
    sheet = makeDisc(QStringLiteral("mixed"), {kAudioFrames}, 9, kDataFrames);
    if (!dataFirst) {
      return 0;
    }
    const std::string bin = sheet.substr(0, sheet.size() - 4) + ".bin";
    const std::string all = fileText(bin);
    const std::size_t audioBytes = static_cast<std::size_t>(kAudioFrames) * 2352;
    std::ofstream(bin, std::ios::binary | std::ios::trunc)
        << all.substr(audioBytes) << all.substr(0, audioBytes);
    std::ofstream(sheet, std::ios::trunc) << "FILE \"mixed.bin\" BINARY\n"
                                          << "  TRACK 01 MODE1/2352\n"
                                          << "    INDEX 01 00:00:00\n"
                                          << "  TRACK 02 AUDIO\n"
                                          << "    INDEX 01 00:01:25\n";
    return kDataFrames;
  }
};

// The audio track is heard as it is on the disc, and no sector of the data
// track is read as audio.
TEST_P(ProgramOnDriveMixedDisc, PlaysItsAudioTrackOnly) {
  const auto& [mixed, build] = GetParam();
  std::string sheet;
  const int32_t audioStart = makeMixedDisc(mixed.dataFirst, sheet);
  const int32_t dataStart = mixed.dataFirst ? 0 : kAudioFrames;
  drive_.set({"disc " + sheet, "strict on"});
  auto program = start(build);
  SKIP_WITHOUT(program);
  const std::vector<int16_t> all = tone_analysis::imageSamples(QString::fromStdString(sheet));
  const auto audio = [&](int32_t from, int32_t count) {
    const auto first = all.begin() + static_cast<std::ptrdiff_t>(from) * kSamplesPerSector;
    return std::vector<int16_t>(first,
                                first + static_cast<std::ptrdiff_t>(count) * kSamplesPerSector);
  };

  const auto start = waitToHear(audio(audioStart, 8), seconds(20));
  const auto end = waitToHear(audio(audioStart + kAudioFrames - 8, 8), seconds(20));

  EXPECT_TRUE(start.has_value()) << program->report();
  EXPECT_TRUE(end.has_value()) << program->report();
  for (const std::string& line : drive_.requestsWith("READ_CD lsn ")) {
    int32_t lsn = 0;
    int32_t count = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("READ_CD lsn "), "READ_CD lsn %d count %d", &lsn,
                          &count),
              2)
        << line;
    EXPECT_TRUE(lsn + count <= dataStart || lsn >= dataStart + kDataFrames)
        << "a read of the data track: " << line;
  }
  EXPECT_TRUE(program->running()) << program->outcome();
  program->terminate();
  ASSERT_TRUE(program->endsWithin(seconds(10)));
  EXPECT_EQ(program->outcome(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Drive, ProgramOnDriveMixedDisc,
                         testing::ValuesIn(forEachBuild<MixedDisc>({
                             {"DataTrackFirst", true},
                             {"DataTrackLast", false},
                         })),
                         CrossedName());

}  // namespace
