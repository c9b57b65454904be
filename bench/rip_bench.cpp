// SPDX-License-Identifier: GPL-3.0-or-later
// rip_bench: the program on a FLAC rip read by its cue sheet, against the same
// disc as one .bin, on the test desktop.
//
//   1. Start to first sound on a rip of 99 tracks, one FLAC file a track, each
//      track's pregap at the end of the file before, against the program on
//      the same disc as a .bin: median of 5, the runs taking turns. Budget:
//      at most 1.2 x the .bin's.
//   2. CPU time of the whole program (every thread) over 20 s while it plays
//      a FLAC rip of one file, from 3 s after its start, beside paplay playing
//      the same PCM to the same server at the same time. Budget: at most 1.5 x
//      paplay's.
//
// Needs the sound server and desktop of scripts/run-benchmarks. Exits 1 when
// a budget is missed.

#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_players.h"
#include "budget_report.h"
#include "first_sound.h"
#include "spawned_program.h"
#include "thread_usage.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kStartTracks = 99;
constexpr int kStartTrackFrames = 150;  // 2 s
constexpr int kCpuTracks = 3;
constexpr int kCpuTrackFrames = 1500;  // 20 s
constexpr auto kSettle = 3s;
constexpr auto kWindow = 20s;
constexpr auto kSampleEvery = 500ms;
constexpr double kStartBudget = 1.2;
constexpr double kCpuBudget = 1.5;

// The generator's disc of these tracks in `folder` as NAME.cue and .bin, and
// its rip NAME-rip.cue with these --rip options.
void makeRip(const fs::path& folder, const std::string& name, int tracks, int trackFrames,
             const QStringList& ripOptions) {
  QStringList arguments{QStringLiteral("--out"),
                        QString::fromStdString((folder / (name + ".cue")).string())};
  for (int track = 0; track < tracks; ++track) {
    arguments << QStringLiteral("--track-frames") << QString::number(trackFrames);
  }
  arguments << ripOptions;
  const DiscImages::Run generator = DiscImages::runGenerator(arguments);
  if (generator.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + generator.output.toStdString());
  }
}

std::vector<std::string> environmentFor(const fs::path& sheet, const fs::path& folder) {
  return {"SONAVEL_CDROM=" + sheet.string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
          "SONAVEL_REGISTRY_DIR=" + (folder / "registry").string()};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int bench() {
  bench_players::requireServerAndDesktop("rip_bench");
  QTemporaryDir folder;
  if (!folder.isValid()) {
    throw std::runtime_error("no temporary folder");
  }
  const fs::path work = folder.path().toStdString();

  makeRip(work, "many", kStartTracks, kStartTrackFrames,
          {QStringLiteral("--rip"), QStringLiteral("flac"), QStringLiteral("--rip-per-track"),
           QStringLiteral("--rip-pregap-frames"), QStringLiteral("30")});
  std::vector<double> bin;
  std::vector<double> rip;
  for (int run = 0; run < kRuns; ++run) {
    bin.push_back(
        first_sound::timeToFirstSound({SONAVEL_BINARY}, environmentFor(work / "many.cue", work)));
    rip.push_back(first_sound::timeToFirstSound({SONAVEL_BINARY},
                                                environmentFor(work / "many-rip.cue", work)));
  }

  makeRip(work, "long", kCpuTracks, kCpuTrackFrames,
          {QStringLiteral("--rip"), QStringLiteral("flac")});
  bench_players::Disc pcm{work / "long.cue", work / "long.bin", work / "long.wav"};
  bench_players::writeWav(pcm.wav, bench_players::readBytes(pcm.bin));
  const auto started = Clock::now();
  SpawnedProgram sonavel({SONAVEL_BINARY}, environmentFor(work / "long-rip.cue", work));
  SpawnedProgram paplay(bench_players::paplayCommand(pcm));
  std::this_thread::sleep_until(started + kSettle);
  if (!sonavel.running() || !paplay.running()) {
    throw std::runtime_error("a player ended before the window");
  }
  ThreadUsage sonavelUsage(sonavel.pid());
  ThreadUsage paplayUsage(paplay.pid());
  const auto windowStart = Clock::now();
  for (auto next = windowStart + kSampleEvery; next <= windowStart + kWindow;
       next += kSampleEvery) {
    std::this_thread::sleep_until(next);
    sonavelUsage.sample();
    paplayUsage.sample();
  }
  if (!sonavel.running() || !paplay.running()) {
    throw std::runtime_error("a player ended within the window");
  }

  std::printf(
      "rip_bench: start to first sound, %d x 2 s tracks, median of %d runs (ms, min .. max)\n",
      kStartTracks, kRuns);
  const auto show = [](const char* what, const std::vector<double>& runs) {
    std::printf("  %-44s %8.1f  (%.1f .. %.1f)\n", what, median(runs),
                *std::min_element(runs.begin(), runs.end()),
                *std::max_element(runs.begin(), runs.end()));
  };
  show("sonavel on the .bin", bin);
  show("sonavel on the FLAC rip, a file a track", rip);
  std::printf("rip_bench: CPU over %lld s while playing, from %lld s after the start\n",
              static_cast<long long>(kWindow.count()), static_cast<long long>(kSettle.count()));
  std::printf("  %-44s %8.1f ms\n", "sonavel on a FLAC rip", sonavelUsage.cpuMs());
  std::printf("  %-44s %8.1f ms\n", "paplay of the same PCM", paplayUsage.cpuMs());

  BudgetReport report;
  report.ratio("sonavel start to first sound on a FLAC rip", median(rip), "the same disc as a .bin",
               median(bin), "ms", kStartBudget);
  report.ratio("sonavel CPU playing a FLAC rip", sonavelUsage.cpuMs(), "paplay of the same PCM",
               paplayUsage.cpuMs(), "ms", kCpuBudget);
  return report.finish();
}

}  // namespace

int main() {
  try {
    return bench();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "rip_bench: %s\n", failure.what());
    return 1;
  }
}
