// SPDX-License-Identifier: GPL-3.0-or-later
// program_cpu_bench: the whole program while it plays a generated disc, its
// panel closed, on the test desktop, beside paplay and mpv playing the same
// PCM to the same sound server at the same time.
//
//   1. CPU time and wake-ups of each whole process (every thread) over 20 s,
//      from 3 s after their start, when start-up is over. Budgets: the
//      program's CPU at most 1.2 x paplay's and at most 0.5 x mpv's. The
//      program's threads are listed one by one, to show where its time goes.
//   2. Peak resident memory (VmHWM) after 10 s of play, against bare_qt_tray
//      running on the same desktop. Budget 1.2, less the stated read-ahead
//      ring (SoundTransport::kRingBytes). bare_qt_tray_multimedia's is
//      printed too, for what Qt Multimedia adds.
//
// Every process must have a stream playing on the server at the window's
// start and end, or the figures would be of an idle process. Needs the sound
// server and desktop of scripts/run-benchmarks. Exits 1 when a budget is missed.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_players.h"
#include "budget_report.h"
#include "cdaudio/sound/sound_transport.h"
#include "spawned_program.h"
#include "support/child_process.h"
#include "thread_usage.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kTracks = 3;
constexpr int kTrackMs = 20'000;
constexpr auto kSettle = 3s;
constexpr auto kWindow = 20s;
constexpr auto kPeakAt = 10s;
constexpr auto kSampleEvery = 500ms;
constexpr double kPaplayBudget = 1.2;
constexpr double kMpvBudget = 0.5;
constexpr double kMemoryBudget = 1.2;

// The processes among `programs` that have no uncorked stream on the server.
std::vector<std::string> notPlaying(const std::vector<SpawnedProgram*>& programs) {
  const ChildProcess pactl = ChildProcess::run({"pactl", "list", "sink-inputs"});
  if (pactl.exitCode != 0) {
    throw std::runtime_error("pactl list sink-inputs failed: " + pactl.errors);
  }
  const QStringList streams =
      QString::fromStdString(pactl.output).split(QStringLiteral("Sink Input #"));
  const QRegularExpression owner(QStringLiteral("application\\.process\\.id = \"(\\d+)\""));
  std::vector<std::string> silent;
  for (SpawnedProgram* program : programs) {
    bool playing = false;
    for (const QString& stream : streams) {
      const QRegularExpressionMatch match = owner.match(stream);
      playing = playing || (match.hasMatch() && match.captured(1).toInt() == program->pid() &&
                            stream.contains(QStringLiteral("Corked: no")));
    }
    if (!playing) {
      silent.push_back(program->name());
    }
  }
  return silent;
}

void requirePlaying(const std::vector<SpawnedProgram*>& programs, const char* when) {
  for (SpawnedProgram* program : programs) {
    if (!program->running()) {
      throw std::runtime_error(program->name() + " ended " + when);
    }
  }
  const std::vector<std::string> silent = notPlaying(programs);
  if (!silent.empty()) {
    throw std::runtime_error(silent.front() + " had no stream playing " + when);
  }
}

void startReference(SpawnedProgram& reference) {
  if (!reference.waitForLine("idle", 20s)) {
    throw std::runtime_error(reference.name() + " did not go idle");
  }
}

int bench() {
  bench_players::requireServerAndDesktop("program_cpu_bench");
  QTemporaryDir folder;
  if (!folder.isValid()) {
    throw std::runtime_error("no temporary folder");
  }
  const std::filesystem::path work = folder.path().toStdString();
  const bench_players::Disc disc = bench_players::makeDisc(work, "three", kTracks, kTrackMs);

  // The reference tray programs first, so that their start-up is over before
  // the players start.
  SpawnedProgram bare({SONAVEL_BARE_QT_TRAY}, {}, SpawnedProgram::Output::kPipe);
  SpawnedProgram bareMultimedia({SONAVEL_BARE_QT_TRAY_MULTIMEDIA}, {},
                                SpawnedProgram::Output::kPipe);
  startReference(bare);
  startReference(bareMultimedia);

  const auto started = Clock::now();
  SpawnedProgram sonavel({SONAVEL_BINARY}, bench_players::sonavelEnvironment(disc, work));
  SpawnedProgram paplay(bench_players::paplayCommand(disc));
  SpawnedProgram mpv(bench_players::mpvCommand(disc));
  const std::vector<SpawnedProgram*> players{&sonavel, &paplay, &mpv};

  std::this_thread::sleep_until(started + kSettle);
  requirePlaying(players, "when the window began");
  std::vector<ThreadUsage> usage;
  for (SpawnedProgram* player : players) {
    usage.emplace_back(player->pid());
  }
  const auto windowStart = Clock::now();
  const double machineBusyAtStart = machineBusyMs();
  std::optional<long> sonavelPeakKb;
  long barePeakKb = 0;
  long bareMultimediaPeakKb = 0;
  std::vector<long> playerPeakKb(players.size(), 0);
  for (auto next = windowStart + kSampleEvery; next <= windowStart + kWindow;
       next += kSampleEvery) {
    std::this_thread::sleep_until(next);
    for (ThreadUsage& each : usage) {
      each.sample();
    }
    if (!sonavelPeakKb && Clock::now() >= started + kPeakAt) {
      sonavelPeakKb = peakResidentKb(sonavel.pid());
      barePeakKb = peakResidentKb(bare.pid());
      bareMultimediaPeakKb = peakResidentKb(bareMultimedia.pid());
      for (std::size_t i = 0; i < players.size(); ++i) {
        playerPeakKb[i] = peakResidentKb(players[i]->pid());
      }
    }
  }
  const double windowSeconds = std::chrono::duration<double>(Clock::now() - windowStart).count();
  const double machineBusy = machineBusyMs() - machineBusyAtStart;
  requirePlaying(players, "when the window ended");
  if (!sonavelPeakKb) {
    throw std::runtime_error("the peak sizes were never read");
  }
  if (!bare.running() || !bareMultimedia.running()) {
    throw std::runtime_error("a reference tray program ended early");
  }

  std::printf(
      "program_cpu_bench: %d x %d s disc; sonavel, paplay and mpv side by side, measured over\n"
      "%.1f s from %lld s after their start; peak RSS after %lld s of play\n",
      kTracks, kTrackMs / 1000, windowSeconds, static_cast<long long>(kSettle.count()),
      static_cast<long long>(kPeakAt.count()));
  std::printf("  %-26s %10s %12s %8s %14s\n", "process", "CPU ms", "wake-ups/s", "threads",
              "peak RSS KiB");
  for (std::size_t i = 0; i < players.size(); ++i) {
    std::printf("  %-26s %10.1f %12.1f %8zu %14ld\n", players[i]->name().c_str(), usage[i].cpuMs(),
                usage[i].switches() / windowSeconds, usage[i].threadCount(), playerPeakKb[i]);
  }
  std::printf("  %-26s %10s %12s %8s %14ld\n", "bare_qt_tray", "", "", "", barePeakKb);
  std::printf("  %-26s %10s %12s %8s %14ld\n", "bare_qt_tray_multimedia", "", "", "",
              bareMultimediaPeakKb);
  // The sound server, the X server, this benchmark and whatever else runs on
  // the machine: a figure that is high tells that the window was a noisy one.
  const double othersMs = machineBusy - usage[0].cpuMs() - usage[1].cpuMs() - usage[2].cpuMs();
  const unsigned cpus = std::thread::hardware_concurrency();
  std::printf("  all other processes: %.0f ms of CPU, %.0f%% of %u CPUs (/proc/stat's busy time)\n",
              othersMs, 100 * othersMs / (windowSeconds * 1000 * cpus), cpus);
  std::printf(
      "  CPU: schedstat's time on CPU summed over threads; wake-ups: voluntary + involuntary\n"
      "  context switches summed over threads (/proc/PID/task/*/status)\n");
  std::printf("  sonavel's threads:\n  %8s %-18s %10s %12s\n", "tid", "name", "CPU ms",
              "wake-ups/s");
  for (const ThreadUsage::Thread& thread : usage[0].threads()) {
    std::printf("  %8d %-18s %10.1f %12.1f\n", thread.tid, thread.name.c_str(), thread.cpuMs,
                thread.switches / windowSeconds);
  }

  BudgetReport report;
  report.ratio("sonavel CPU while playing", usage[0].cpuMs(), "paplay", usage[1].cpuMs(), "ms",
               kPaplayBudget);
  report.ratio("sonavel CPU while playing", usage[0].cpuMs(), "mpv", usage[2].cpuMs(), "ms",
               kMpvBudget);
  report.info("sonavel wake-ups", usage[0].switches() / windowSeconds, "paplay",
              usage[1].switches() / windowSeconds, "/s");
  report.info("sonavel wake-ups", usage[0].switches() / windowSeconds, "mpv",
              usage[2].switches() / windowSeconds, "/s");
  report.info("sonavel peak RSS", static_cast<double>(*sonavelPeakKb), "bare_qt_tray",
              static_cast<double>(barePeakKb), "KiB");
  // The budget allows the stated read-ahead buffer on top: the skip
  // protection's ring, which a player that has none does not hold.
  const double ringKb = static_cast<double>(SoundTransport::kRingBytes) / 1024;
  report.ratio("sonavel peak RSS less the read-ahead ring",
               static_cast<double>(*sonavelPeakKb) - ringKb, "bare_qt_tray",
               static_cast<double>(barePeakKb), "KiB", kMemoryBudget);
  report.info("bare_qt_tray_multimedia peak RSS", static_cast<double>(bareMultimediaPeakKb),
              "bare_qt_tray", static_cast<double>(barePeakKb), "KiB");
  return report.finish();
}

}  // namespace

int main() {
  try {
    return bench();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "program_cpu_bench: %s\n", error.what());
    return 1;
  }
}
