// SPDX-License-Identifier: GPL-3.0-or-later
// drive_grind_bench: how the user-interface thread fares while the drive grinds
// on a scratch, on the simulated drive (tests/drive_simulator/) with sectors
// that never read, each failed read taking 2 s as a scratched disc's do.
//
//   figure 1:  the longest the device's property reads took (Mode, Position,
//              Track, Length, as the playback monitor reads them every 100 ms),
//              read every 10 ms for 8 s of grinding; budget: under 100 ms
//   figure 2:  SIGTERM to the end of the program playing that disc, sent while
//              a failing read is under way, median of 3; budget: under 1000 ms
//
// The simulated drive holds one lock across every request, as the kernel's sr
// driver does, so a property read that asked the drive anything would wait for
// the failing read. Needs root (the drive's block node is made with mknod) and
// the sound server of scripts/run-benchmarks. Exits 1 when a budget is missed.

#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "budget_report.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "support/child_process.h"
#include "support/disc_images.h"
#include "support/simulated_drive_control.h"
#include "support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kTerminations = 3;
// Sectors 40 to 43 never read, 2 s a failure: with the reader's re-reads of
// each while the read-ahead lasts, the drive grinds for many seconds.
const std::vector<std::string> kScratch{"bad-sector 40 always 2000", "bad-sector 41 always 2000",
                                        "bad-sector 42 always 2000", "bad-sector 43 always 2000"};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> withScratch(const std::string& disc) {
  std::vector<std::string> settings{"disc " + disc};
  settings.insert(settings.end(), kScratch.begin(), kScratch.end());
  return settings;
}

// The longest property read while the device plays into the scratch.
double longestRead(SimulatedDriveControl& drive, const std::string& disc) {
  drive.serveThisProcess();
  drive.set(withScratch(disc));
  DiscTransportCdAudioDevice device(QString::fromStdString(drive.devicePath()));
  device.setCommand(QStringLiteral("open"));
  if (device.Length() == 0) {
    throw std::runtime_error("the device found no disc in the simulated drive");
  }
  device.setCommand(QStringLiteral("play"));
  if (!support::WaitUntil([&] { return !drive.requestsWith("03/11/00").empty(); }, 10s)) {
    throw std::runtime_error("the drive never failed a read");
  }
  double longest = 0;
  const auto start = Clock::now();
  while (msSince(start) < 8000) {
    const auto before = Clock::now();
    device.Mode();
    device.Position();
    device.Track();
    device.Length();
    longest = std::max(longest, msSince(before));
    std::this_thread::sleep_for(10ms);
  }
  device.setCommand(QStringLiteral("close"));
  return longest;
}

// SIGTERM to the end of the program, sent while it grinds.
double timeToEnd(const std::string& disc, const QTemporaryDir& folder) {
  SimulatedDriveControl drive;
  if (!drive.problem().empty()) {
    throw std::runtime_error(drive.problem());
  }
  drive.set(withScratch(disc));
  std::vector<std::string> environment =
      drive.environment(SimulatedDriveControl::Sanitizers::kAsThisProcess);
  environment.push_back("SONAVEL_CDROM=" + drive.devicePath());
  environment.push_back("XDG_CONFIG_HOME=" +
                        folder.filePath(QStringLiteral("config")).toStdString());
  environment.push_back("SONAVEL_REGISTRY_DIR=" +
                        folder.filePath(QStringLiteral("registry")).toStdString());
  const pid_t program = support::StartProgram(
      SONAVEL_BINARY, environment, folder.filePath(QStringLiteral("stderr.txt")).toStdString());
  if (program <= 0) {
    throw std::runtime_error("cannot start " SONAVEL_BINARY);
  }
  if (!support::WaitUntil([&] { return !drive.requestsWith("03/11/00").empty(); }, 20s)) {
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    throw std::runtime_error("the program never met the scratch");
  }
  const auto sent = Clock::now();
  ::kill(program, SIGTERM);
  int status = 0;
  while (::waitpid(program, &status, WNOHANG) != program) {
    if (msSince(sent) > 30'000) {
      ::kill(program, SIGKILL);
      ::waitpid(program, &status, 0);
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  return msSince(sent);
}

int bench() {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    throw std::runtime_error("needs PULSE_SERVER; run it through run-benchmarks");
  }
  QTemporaryDir folder;
  SimulatedDriveControl drive;
  if (!folder.isValid() || !drive.problem().empty()) {
    throw std::runtime_error("no folder or no simulated drive: " + drive.problem());
  }
  const QString sheet = folder.filePath(QStringLiteral("disc.cue"));
  const auto made = DiscImages::runGenerator(
      {QStringLiteral("--out"), sheet, QStringLiteral("--track-frames"), QStringLiteral("750"),
       QStringLiteral("--noise"), QStringLiteral("1")});
  if (made.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + made.output.toStdString());
  }
  const std::string disc = QFile::encodeName(sheet).toStdString();

  const double longest = longestRead(drive, disc);
  std::vector<double> ends;
  for (int run = 0; run < kTerminations; ++run) {
    ends.push_back(timeToEnd(disc, folder));
  }
  std::sort(ends.begin(), ends.end());

  std::printf("drive_grind_bench: a scratch of 4 sectors, 2 s each failed read\n");
  BudgetReport report;
  report.under("longest property read while the drive grinds", longest, 100, "ms");
  report.under("SIGTERM to the end while the drive grinds", ends[ends.size() / 2], 1000, "ms");
  return report.finish();
}

}  // namespace

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);  // for the waits' event loop
  try {
    return bench();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "drive_grind_bench: %s\n", failure.what());
    return 1;
  }
}
