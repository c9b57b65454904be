// SPDX-License-Identifier: GPL-3.0-or-later
// online_lookup_bench: what looking the disc up online costs the player, on
// the test desktop, with a stand-in for MusicBrainz and the Cover Art Archive
// on the loopback address.
//
//   1. Start to first sound of track 1 with lookups on and a stand-in that
//      answers each request after 3 s, against the same with lookups off
//      (SONAVEL_OFFLINE=1); each run with an empty cache, the two taking
//      turns. Budget: median on at most 1.05 x median off.
//   2. Peak resident memory (VmHWM) of the player 10 s after its start, once
//      the stand-in (answering at once) has named the disc, against
//      bare_qt_tray and the player offline running beside it; median of 3.
//      Budgets: 1.2 x bare_qt_tray, as for the player without lookups, and
//      1.03 x the player offline (unchanged, within the run-to-run spread).
//
// Needs the sound server and desktop of scripts/run-benchmarks. Exits 1 when a
// budget is missed.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "thread_usage.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 7;
constexpr double kStartBudget = 1.05;
constexpr double kMemoryBudget = 1.2;
// "Unchanged": within what one run of the same program differs from the next.
constexpr double kUnchangedBudget = 1.03;
constexpr int kMemoryRounds = 3;
constexpr int kTrackMs = 20000;
constexpr auto kPeakAt = 10s;

// The stand-in server, answering each request after `delaySeconds`.
class StandIn {
 public:
  StandIn(const std::filesystem::path& folder, const char* delaySeconds)
      : server_({"/usr/bin/python3", SONAVEL_SOURCE_DIR "/tests/support/musicbrainz_stand_in.py",
                 "found", (folder / "requests.log").string(), delaySeconds},
                {}, SpawnedProgram::Output::kPipe) {
    std::string line;
    char byte = 0;
    pollfd readable{server_.output(), POLLIN, 0};
    while (::poll(&readable, 1, 10000) > 0 && ::read(server_.output(), &byte, 1) == 1 &&
           byte != '\n') {
      line += byte;
    }
    if (line.empty()) {
      throw std::runtime_error("the stand-in server did not start");
    }
    url_ = "http://127.0.0.1:" + line;
  }
  std::vector<std::string> environment() const {
    return {"SONAVEL_OFFLINE=0", "SONAVEL_MUSICBRAINZ_URL=" + url_,
            "SONAVEL_COVER_ART_URL=" + url_};
  }

 private:
  SpawnedProgram server_;
  std::string url_;
};

// The peak of a process that must still run: gone, it has no figure to give.
double livePeakResidentKb(pid_t pid) {
  const long kb = peakResidentKb(pid);
  if (kb == 0) {
    throw std::runtime_error("no VmHWM for process " + std::to_string(pid));
  }
  return static_cast<double>(kb);
}

std::vector<std::string> with(std::vector<std::string> environment,
                              const std::vector<std::string>& more) {
  environment.insert(environment.end(), more.begin(), more.end());
  return environment;
}

int bench() {
  bench_players::requireServerAndDesktop("online_lookup_bench");
  const bench_players::WorkFolder folder;
  const std::filesystem::path work = folder.path();
  const bench_players::Disc disc = bench_players::makeDisc(work, "disc", 3, kTrackMs, kTrackMs);
  const std::vector<std::string> base = bench_players::sonavelEnvironment(disc, work);

  // --- 1. start to first sound, a slow network against none
  std::vector<double> offline;
  std::vector<double> online;
  {
    const StandIn slow(work, "3");
    for (int run = 0; run < kRuns; ++run) {
      const std::string cache = (work / ("cache-" + std::to_string(run))).string();
      offline.push_back(first_sound::timeToFirstSound(
          {SONAVEL_BINARY}, with(base, {"SONAVEL_OFFLINE=1", "XDG_CACHE_HOME=" + cache})));
      online.push_back(first_sound::timeToFirstSound(
          {SONAVEL_BINARY},
          with(with(base, slow.environment()), {"XDG_CACHE_HOME=" + cache + "-on"})));
    }
  }

  // --- 2. peak memory once the disc has been named online, three times over
  std::vector<double> onlinePeakKb;
  std::vector<double> offlinePeakKb;
  std::vector<double> barePeakKb;
  for (int round = 0; round < kMemoryRounds; ++round) {
    const std::string namedCache = (work / ("cache-named-" + std::to_string(round))).string();
    {
      const StandIn quick(work, "0");
      // In the player's state: a tray icon, and its progress window shown once.
      SpawnedProgram bare({SONAVEL_BARE_QT_TRAY, "--window-once"});
      SpawnedProgram named({SONAVEL_BINARY},
                           with(with(base, quick.environment()), {"XDG_CACHE_HOME=" + namedCache}));
      SpawnedProgram plain(
          {SONAVEL_BINARY},
          with(base,
               {"SONAVEL_OFFLINE=1",
                "XDG_CACHE_HOME=" + (work / ("cache-plain-" + std::to_string(round))).string()}));
      std::this_thread::sleep_for(kPeakAt);
      onlinePeakKb.push_back(livePeakResidentKb(named.pid()));
      offlinePeakKb.push_back(livePeakResidentKb(plain.pid()));
      barePeakKb.push_back(livePeakResidentKb(bare.pid()));
    }
    if (!std::filesystem::exists(namedCache + "/sonavel")) {
      throw std::runtime_error("the player was not named online within the measured time");
    }
  }

  std::printf("online_lookup_bench: 3-track disc, median of %d runs (ms, min .. max)\n", kRuns);
  printRunSpread(52, "start to first sound, lookups off", offline);
  printRunSpread(52, "start to first sound, stand-in answering after 3 s", online);
  std::printf(
      "  peak RSS KiB after %lld s, median of %d: named online %.0f, offline %.0f, "
      "bare_qt_tray %.0f\n",
      static_cast<long long>(kPeakAt.count()), kMemoryRounds, median(onlinePeakKb),
      median(offlinePeakKb), median(barePeakKb));

  BudgetReport report;
  report.ratio("start to first sound, stand-in answering after 3 s", median(online), "lookups off",
               median(offline), "ms", kStartBudget);
  report.ratio("sonavel peak RSS, named online", median(onlinePeakKb), "bare_qt_tray",
               median(barePeakKb), "KiB", kMemoryBudget);
  report.ratio("sonavel peak RSS, named online", median(onlinePeakKb), "sonavel offline",
               median(offlinePeakKb), "KiB", kUnchangedBudget);
  return report.finish();
}

}  // namespace

int main() {
  return runBench("online_lookup_bench", bench);
}
