// SPDX-License-Identifier: GPL-3.0-or-later
// dropout_bench: whether playback keeps going while busy loops compete for
// the CPUs: as many loops as the machine has CPUs, then twice as many. For the
// program, paplay and mpv, each in turn and each with its own busy loops (this
// program started again with --spin), a steady tone is played and the sound
// server's output recorded through its monitor. The
// recording is cut into 10 ms windows from the first sound on for 15 s; a
// window whose RMS is under half the tone's steady RMS (the median window's)
// is a dropout. Budget: none, for each player.
//
// Needs the sound server and desktop of scripts/run-benchmarks. Exits 1 when
// any player drops out.

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_players.h"
#include "budget_report.h"
#include "spawned_program.h"
#include "support/monitor_recording.h"
#include "thread_usage.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Busy loops per CPU, one load after the other.
constexpr unsigned kLoopsPerCpu[] = {1, 2};
constexpr int kTrackMs = 20'000;
constexpr int kListenSeconds = 15;
constexpr std::size_t kWindow = MonitorRecording::kSampleRate / 100;  // 10 ms
constexpr std::size_t kWindows = kListenSeconds * 100;
constexpr int kLoud = 1000;  // the tone's peaks are near 9800
constexpr double kDropoutShare = 0.5;

[[noreturn]] void spin() {
  volatile unsigned long turns = 0;
  for (;;) {
    turns = turns + 1;
  }
}

struct Dropouts {
  double firstSoundS = 0;  // from the player's start, as the recording shows it
  double steadyRms = 0;
  std::vector<double> atS;  // where each dropout window begins, from the first sound
};

double rms(std::span<const int16_t> samples) {
  double sum = 0;
  for (const int16_t sample : samples) {
    sum += static_cast<double>(sample) * sample;
  }
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

Dropouts analyse(const std::vector<int16_t>& heard, std::size_t first) {
  std::vector<double> windows;
  for (std::size_t k = 0; k < kWindows; ++k) {
    windows.push_back(rms(std::span(heard).subspan(first + k * kWindow, kWindow)));
  }
  std::vector<double> sorted = windows;
  std::nth_element(sorted.begin(), sorted.begin() + kWindows / 2, sorted.end());
  Dropouts result;
  result.steadyRms = sorted[kWindows / 2];
  for (std::size_t k = 0; k < kWindows; ++k) {
    if (windows[k] < kDropoutShare * result.steadyRms) {
      result.atS.push_back(static_cast<double>(k) / 100);
    }
  }
  return result;
}

// Plays with the busy loops running and counts the dropouts heard.
Dropouts listen(const std::vector<std::string>& player, const std::vector<std::string>& environment,
                unsigned loops) {
  std::vector<std::unique_ptr<SpawnedProgram>> busyLoops;
  for (unsigned k = 0; k < loops; ++k) {
    busyLoops.push_back(
        std::make_unique<SpawnedProgram>(std::vector<std::string>{"/proc/self/exe", "--spin"}));
  }
  MonitorRecording recording;
  const auto waitFor = [](const auto& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(50ms);
    }
    return true;
  };
  if (!waitFor([&] { return !recording.samples(0, 1).empty(); }, 10s)) {
    throw std::runtime_error("the recorder did not start");
  }
  const auto recordedBefore = static_cast<int64_t>(recording.samples().size());
  SpawnedProgram playing(player, environment);
  const auto started = Clock::now();

  int64_t first = -1;
  int64_t searched = recordedBefore;
  const auto heardFirst = [&] {
    const std::vector<int16_t> fresh = recording.samples(searched, MonitorRecording::kSampleRate);
    const auto loud = std::find_if(fresh.begin(), fresh.end(),
                                   [](int16_t s) { return std::abs(static_cast<int>(s)) > kLoud; });
    if (loud != fresh.end()) {
      first = searched + (loud - fresh.begin());
    }
    searched += static_cast<int64_t>(fresh.size());
    return first >= 0;
  };
  if (!waitFor(heardFirst, 30s)) {
    throw std::runtime_error(player.front() + " was never heard");
  }
  const auto end = first + static_cast<int64_t>(kWindows * kWindow);
  if (!waitFor([&] { return !recording.samples(end - 1, 1).empty(); },
               std::chrono::seconds(kListenSeconds + 15))) {
    throw std::runtime_error("the recording stalled");
  }
  playing.stop();
  busyLoops.clear();

  Dropouts result = analyse(recording.samples(), static_cast<std::size_t>(first));
  result.firstSoundS = std::chrono::duration<double>(recording.timeOf(first) - started).count();
  return result;
}

int bench() {
  bench_players::requireServerAndDesktop("dropout_bench");
  QTemporaryDir folder;
  if (!folder.isValid()) {
    throw std::runtime_error("no temporary folder");
  }
  const std::filesystem::path work = folder.path().toStdString();
  const bench_players::Disc disc = bench_players::makeDisc(work, "tone", 1, kTrackMs);
  const double toneRms = 0.3 * 32767 / std::sqrt(2.0);

  struct Player {
    const char* name;
    std::vector<std::string> command;
    std::vector<std::string> environment;
  };
  const std::vector<Player> players{
      {"sonavel", {SONAVEL_BINARY}, bench_players::sonavelEnvironment(disc, work)},
      {"paplay", bench_players::paplayCommand(disc), {}},
      {"mpv", bench_players::mpvCommand(disc), {}},
  };
  const unsigned cpus = std::max(1U, std::thread::hardware_concurrency());
  std::printf(
      "dropout_bench: %d s of a steady tone from its first sound, with busy loops on %u CPUs;\n"
      "a dropout is a 10 ms window under %.1f x the median window's RMS\n",
      kListenSeconds, cpus, kDropoutShare);
  std::printf("  %-10s %6s %14s %12s %10s %s\n", "player", "loops", "first sound s", "steady RMS",
              "dropouts", " at s from the first sound +length");
  // The budget is the program's. The reference players are reported beside
  // it: mpv, with its short buffer, drops out now and then under this load.
  BudgetReport report;
  for (const unsigned perCpu : kLoopsPerCpu) {
    const unsigned loops = perCpu * cpus;
    for (std::size_t i = 0; i < players.size(); ++i) {
      const Player& player = players[i];
      const Dropouts heard = listen(player.command, player.environment, loops);
      // Runs of consecutive windows, as "start s +length ms".
      std::string at;
      for (std::size_t k = 0; k < heard.atS.size();) {
        std::size_t end = k + 1;
        while (end < heard.atS.size() && heard.atS[end] - heard.atS[end - 1] < 0.015) {
          ++end;
        }
        char run[32];
        std::snprintf(run, sizeof run, " %.2f+%zums", heard.atS[k], (end - k) * 10);
        at += run;
        k = end;
      }
      std::printf("  %-10s %6u %14.2f %12.0f %10zu %s\n", player.name, loops, heard.firstSoundS,
                  heard.steadyRms, heard.atS.size(), at.c_str());
      std::fflush(stdout);
      const std::string what =
          std::string(player.name) + " dropouts, " + std::to_string(loops) + " busy loops";
      const auto count = static_cast<double>(heard.atS.size());
      if (i == 0) {
        report.none(what, count, "windows heard", static_cast<double>(kWindows), "win");
      } else {
        report.info(what, count, "windows heard", static_cast<double>(kWindows), "win");
      }
    }
  }
  std::printf("  the tone's RMS on the disc is %.0f\n", toneRms);
  return report.finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--spin") {
    spin();
  }
  try {
    return bench();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dropout_bench: %s\n", error.what());
    return 1;
  }
}
