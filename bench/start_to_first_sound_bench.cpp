// SPDX-License-Identifier: GPL-3.0-or-later
// start_to_first_sound_bench: the program's start to the first sound of track 1
// on a generated 99-track disc, on the test desktop, against what any Qt tray
// program that plays would take: bare_qt_tray's start until its event loop is
// first idle, having shown and painted one small window as the program paints
// its progress window while it measures the disc, plus paplay's start to its
// first sound of the same PCM.
//
//   figure:    the program's start to first sound, median of 7, less the
//              100 ms it waits by design before it scans the disc
//   reference: bare_qt_tray's start to idle (median of 7) + paplay's start to
//              first sound (median of 7)
//   budget:    figure at most 1.2 x reference
//
// bare_qt_tray_multimedia's start to idle is printed too, for what Qt
// Multimedia adds. The runs of the four take turns, so that a slow spell of
// the machine falls on all of them alike.
//
// The sink's monitor is read raw through parec; the first loud sample read
// marks the first sound heard. Needs the sound server and desktop of
// scripts/run-benchmarks. Exits 1 when the budget is missed.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_players.h"
#include "budget_report.h"
#include "first_sound.h"
#include "median.h"
#include "run_spread.h"
#include "spawned_program.h"

namespace {

using first_sound::Clock;
using first_sound::msSince;
using namespace std::chrono_literals;

constexpr int kRuns = 7;
constexpr double kBudgetRatio = 1.2;
constexpr int kTrackMs = 2000;
constexpr int kTracks = 99;
constexpr double kScanDelayMs = 100;  // the interval of the scan's timer

// Milliseconds from starting a reference tray program, which shows one small
// window until it is painted, to its "idle" line.
double timeToIdle(const char* program) {
  const auto started = Clock::now();
  SpawnedProgram tray({program, "--window-once"}, {}, SpawnedProgram::Output::kPipe);
  if (!tray.waitForLine("idle", 20s)) {
    throw std::runtime_error(std::string(program) + " did not go idle");
  }
  return msSince(started);
}

int bench() {
  bench_players::requireServerAndDesktop("start_to_first_sound_bench");
  const bench_players::WorkFolder folder;
  const std::filesystem::path work = folder.path();
  const bench_players::Disc disc =
      bench_players::makeDisc(work, "disc", kTracks, kTrackMs, kTrackMs);
  const std::vector<std::string> programEnvironment = bench_players::sonavelEnvironment(disc, work);

  std::vector<double> program;
  std::vector<double> paplay;
  std::vector<double> bare;
  std::vector<double> bareMultimedia;
  for (int run = 0; run < kRuns; ++run) {
    program.push_back(first_sound::timeToFirstSound({SONAVEL_BINARY}, programEnvironment));
    paplay.push_back(first_sound::timeToFirstSound(bench_players::paplayCommand(disc), {}));
    bare.push_back(timeToIdle(SONAVEL_BARE_QT_TRAY));
    bareMultimedia.push_back(timeToIdle(SONAVEL_BARE_QT_TRAY_MULTIMEDIA));
  }

  std::printf("start_to_first_sound_bench: 99-track disc, median of %d runs (ms, min .. max)\n",
              kRuns);
  printRunSpread(44, "sonavel, start to first sound", program);
  printRunSpread(44, "paplay, start to first sound", paplay);
  printRunSpread(44, "bare_qt_tray, start to idle", bare);
  printRunSpread(44, "bare_qt_tray_multimedia, start to idle", bareMultimedia);

  BudgetReport report;
  report.ratio("sonavel start to first sound, less 100 ms", median(program) - kScanDelayMs,
               "bare tray idle + paplay", median(bare) + median(paplay), "ms", kBudgetRatio);
  report.info("bare_qt_tray_multimedia start to idle", median(bareMultimedia), "bare_qt_tray",
              median(bare), "ms");
  return report.finish();
}

}  // namespace

int main() {
  return runBench("start_to_first_sound_bench", bench);
}
