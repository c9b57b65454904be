// SPDX-License-Identifier: GPL-3.0-or-later
// termination_bench: from SIGTERM to the end of the program, on the test
// desktop, as a session's log-off sends it, while it plays a generated disc:
//
//   1. with the catalogue as it is;
//   2. with the catalogue held locked by another program for the whole run
//      (the program reads its names within a bounded wait, and must not wait
//      on the lock as it ends).
//
// Each the longest of kRuns, from the signal to the process reaped, once the
// program is heard. Budget: under 1000 ms. The desktop tests check only that
// the program ends, with the bound of a hang. Needs the sound server and
// desktop of scripts/run-benchmarks. Exits 1 when a budget is missed.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_players.h"
#include "budget_report.h"
#include "median.h"
#include "platform/storage/sqlite_database.h"
#include "spawned_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kRuns = 7;
constexpr double kBudgetMs = 1000;
constexpr int16_t kLoud = 1000;

// Waits until the sound server's output is loud, read raw through parec.
void waitForSound() {
  SpawnedProgram recorder({"parec", "-d", "out.monitor", "--raw", "--format=s16le", "--rate=44100",
                           "--channels=2", "--latency-msec=20"},
                          {}, SpawnedProgram::Output::kPipe);
  std::array<int16_t, 4096> samples{};
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    pollfd readable{recorder.output(), POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) {
      continue;
    }
    const ssize_t got = ::read(recorder.output(), samples.data(), sizeof samples);
    if (got <= 0) {
      break;
    }
    const auto end = samples.begin() + got / 2;
    if (std::any_of(samples.begin(), end, [](int16_t s) { return std::abs(s) > kLoud; })) {
      return;
    }
  }
  throw std::runtime_error("the program was never heard");
}

// Milliseconds from SIGTERM to the program reaped, once it plays.
double timeToEnd(const std::vector<std::string>& environment) {
  SpawnedProgram program({SONAVEL_BINARY}, environment);
  waitForSound();
  const auto sent = Clock::now();
  ::kill(program.pid(), SIGTERM);
  while (program.running()) {
    if (Clock::now() - sent > 20s) {
      throw std::runtime_error("the program did not end on SIGTERM");
    }
    std::this_thread::sleep_for(1ms);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

// Holds the catalogue file at `path` locked, as another program writing it
// would, for as long as it lives.
class LockedCatalogue {
 public:
  explicit LockedCatalogue(const fs::path& path) {
    fs::create_directories(path.parent_path());
    const int status = database_.open(QString::fromStdString(path.string()),
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (status != SQLITE_OK || database_.execute("BEGIN EXCLUSIVE") != SQLITE_OK) {
      throw std::runtime_error("cannot lock " + path.string());
    }
  }

 private:
  SqliteConnection database_;
};

double longest(const std::vector<double>& runs) {
  return *std::max_element(runs.begin(), runs.end());
}

int bench() {
  bench_players::requireServerAndDesktop("termination_bench");
  QTemporaryDir folder;
  if (!folder.isValid()) {
    throw std::runtime_error("no temporary folder");
  }
  const fs::path work = folder.path().toStdString();
  const bench_players::Disc disc = bench_players::makeDisc(work, "disc", 3, 20000, 1000);
  const std::vector<std::string> plain = bench_players::sonavelEnvironment(disc, work / "plain");
  const std::vector<std::string> locked = bench_players::sonavelEnvironment(disc, work / "locked");
  const LockedCatalogue lock(work / "locked" / "config" / "sonavel" / "settings.sqlite3");

  std::vector<double> plainRuns;
  std::vector<double> lockedRuns;
  for (int run = 0; run < kRuns; ++run) {
    plainRuns.push_back(timeToEnd(plain));
    lockedRuns.push_back(timeToEnd(locked));
  }

  std::printf("termination_bench: SIGTERM to the end while playing, %d runs (ms, median .. max)\n",
              kRuns);
  std::printf("  %-32s %8.1f .. %.1f\n", "the catalogue as it is", median(plainRuns),
              longest(plainRuns));
  std::printf("  %-32s %8.1f .. %.1f\n", "the catalogue locked", median(lockedRuns),
              longest(lockedRuns));
  BudgetReport report;
  report.under("SIGTERM to end, longest", longest(plainRuns), kBudgetMs, "ms");
  report.under("SIGTERM to end, catalogue locked, longest", longest(lockedRuns), kBudgetMs, "ms");
  return report.finish();
}

}  // namespace

int main() {
  try {
    return bench();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "termination_bench: %s\n", error.what());
    return 1;
  }
}
