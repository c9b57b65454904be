// SPDX-License-Identifier: GPL-3.0-or-later
// program_cpu_bench: the whole program while it plays a generated disc, its
// panel closed, on the test desktop, beside paplay and mpv playing the same
// PCM to the same sound server at the same time.
//
//   1. CPU time and wake-ups of each whole process (every thread) over 20 s,
//      from 3 s after their start, when start-up is over. The budgets depend
//      on the sound server, which SONAVEL_BENCH_SOUND names (run-benchmarks
//      runs this once on each):
//        clocked     PulseAudio's null sink kept rendering in 10 ms steps by a
//                    recorder on its monitor, as a sound card's sink does when
//                    something asks for low latency: CPU at most 1.0 x
//                    paplay's, wake-ups at most paplay's;
//        large-step  the same sink with no recorder, rendering in steps as
//                    long as its streams allow (as a sound card's sink does
//                    when nothing asks for low latency), where paplay, with
//                    its 2 s buffer, wakes seldom: CPU at most 1.5 x paplay's;
//        pipewire    PipeWire's server: CPU at most 1.0 x paplay's, wake-ups
//                    at most paplay's.
//      On each, the program's CPU at most 0.5 x mpv's. The program's threads
//      are listed one by one, to show where its time goes.
//   2. Peak resident memory (VmHWM) after 10 s of play, against bare_qt_tray
//      running on the same desktop in the same state (a tray icon, and one
//      small window shown once, as the program's progress window is). Budget
//      1.2, less the stated read-ahead ring (SoundTransport::kRingBytes).
//      bare_qt_tray_multimedia's is printed too, for what Qt Multimedia adds.
//      Then again once the program's panel has been opened (Raise, over MPRIS)
//      and bare_qt_tray has opened its small window: budget 1.2. Both run on a
//      session bus of the benchmark's own, as on a desktop.
//
// Every process must have a stream playing on the server at the window's
// start and end, or the figures would be of an idle process. Needs the sound
// server and desktop of scripts/run-benchmarks. Exits 1 when a budget is missed.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
constexpr double kMpvBudget = 0.5;
constexpr double kMemoryBudget = 1.2;
constexpr auto kDrawn = 1s;
// A sink whose configured latency is longer than this renders in large steps
// (the null sink's longest is 50 ms); a clocked one's is 10 ms.
constexpr long kLargeStepUs = 20'000;

// The sound server's set-up and what the program is held to on it.
struct SoundSetUp {
  const char* name;
  bool largeStep;  // whether the sink must render in long steps
  double paplayCpuBudget;
  std::optional<double> paplayWakeUpBudget;
};

const SoundSetUp kSetUps[] = {
    {"clocked", false, 1.0, 1.0},
    {"large-step", true, 1.5, std::nullopt},
    {"pipewire", false, 1.0, 1.0},
};

const SoundSetUp& setUpFromEnvironment() {
  const char* named = std::getenv("SONAVEL_BENCH_SOUND");
  const std::string name = named != nullptr ? named : "clocked";
  for (const SoundSetUp& setUp : kSetUps) {
    if (name == setUp.name) {
      return setUp;
    }
  }
  throw std::runtime_error("SONAVEL_BENCH_SOUND=" + name + ": not clocked, large-step or pipewire");
}

// The default sink's configured latency (the steps it renders in) as the
// server reports it, in microseconds; none when it does not say.
std::optional<long> sinkLatencyUs() {
  const ChildProcess pactl = ChildProcess::run({"pactl", "list", "sinks"});
  const QRegularExpression latency(QStringLiteral("Latency: \\d+ usec, configured (\\d+) usec"));
  const QRegularExpressionMatch match = latency.match(QString::fromStdString(pactl.output));
  if (pactl.exitCode != 0 || !match.hasMatch()) {
    return std::nullopt;
  }
  return match.captured(1).toLong();
}

// Throws unless the sink renders as the set-up says.
void requireSetUp(const SoundSetUp& setUp, const char* when) {
  if (std::string(setUp.name) == "pipewire") {
    return;
  }
  const std::optional<long> latency = sinkLatencyUs();
  if (!latency) {
    throw std::runtime_error("the sink's latency cannot be read");
  }
  if ((*latency > kLargeStepUs) != setUp.largeStep) {
    throw std::runtime_error("the sink's latency was " + std::to_string(*latency) + " us " + when +
                             ": not a " + setUp.name + " sink");
  }
}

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

// A session bus of the benchmark's own, ended with it.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder)
      : socket_(folder / "bus"),
        daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--address=unix:path=" + socket_.string()}) {
    const auto deadline = Clock::now() + 10s;
    while (!std::filesystem::exists(socket_)) {
      if (Clock::now() > deadline || !daemon_.running()) {
        throw std::runtime_error("the session bus did not start");
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  std::string environment() const {
    return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket_.string();
  }

 private:
  std::filesystem::path socket_;
  SpawnedProgram daemon_;
};

// The program's windows that are shown on the desktop.
int shownWindows(pid_t pid) {
  const ChildProcess search =
      ChildProcess::run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
  return static_cast<int>(
      QString::fromStdString(search.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

// Opens the program's panel over MPRIS, and bare_qt_tray's small window; both
// are drawn when this returns.
void openWindows(SpawnedProgram& sonavel, SpawnedProgram& bare, const PrivateBus& bus) {
  const int before = shownWindows(sonavel.pid());
  const ChildProcess raise = ChildProcess::run(
      {"dbus-send", "--session", "--type=method_call", "--dest=org.mpris.MediaPlayer2.sonavel",
       "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Raise"},
      {bus.environment()});
  if (raise.exitCode != 0) {
    throw std::runtime_error("Raise over MPRIS failed: " + raise.errors);
  }
  ::kill(bare.pid(), SIGUSR1);
  if (!bare.waitForLine("shown", 10s)) {
    throw std::runtime_error("bare_qt_tray did not show its window");
  }
  const auto deadline = Clock::now() + 10s;
  while (shownWindows(sonavel.pid()) <= before) {
    if (Clock::now() > deadline) {
      throw std::runtime_error("the program's panel was not shown");
    }
    std::this_thread::sleep_for(100ms);
  }
  // Shown is not yet drawn: the panel's first paint follows its mapping.
  std::this_thread::sleep_for(kDrawn);
}

void startReference(SpawnedProgram& reference) {
  if (!reference.waitForLine("idle", 20s)) {
    throw std::runtime_error(reference.name() + " did not go idle");
  }
}

int bench() {
  bench_players::requireServerAndDesktop("program_cpu_bench");
  const SoundSetUp& setUp = setUpFromEnvironment();
  QTemporaryDir folder;
  if (!folder.isValid()) {
    throw std::runtime_error("no temporary folder");
  }
  const std::filesystem::path work = folder.path().toStdString();
  const bench_players::Disc disc = bench_players::makeDisc(work, "three", kTracks, kTrackMs);

  const PrivateBus bus(work);
  // The reference tray programs first, so that their start-up is over before
  // the players start.
  // Both in the program's own state: a tray icon, and one small window (the
  // program's progress window) shown and painted once.
  SpawnedProgram bare({SONAVEL_BARE_QT_TRAY, "--window-once"}, {bus.environment()},
                      SpawnedProgram::Output::kPipe);
  SpawnedProgram bareMultimedia({SONAVEL_BARE_QT_TRAY_MULTIMEDIA, "--window-once"},
                                {bus.environment()}, SpawnedProgram::Output::kPipe);
  startReference(bare);
  startReference(bareMultimedia);

  const auto started = Clock::now();
  std::vector<std::string> sonavelEnvironment = bench_players::sonavelEnvironment(disc, work);
  sonavelEnvironment.push_back(bus.environment());
  SpawnedProgram sonavel({SONAVEL_BINARY}, sonavelEnvironment);
  SpawnedProgram paplay(bench_players::paplayCommand(disc));
  SpawnedProgram mpv(bench_players::mpvCommand(disc));
  const std::vector<SpawnedProgram*> players{&sonavel, &paplay, &mpv};

  std::this_thread::sleep_until(started + kSettle);
  requirePlaying(players, "when the window began");
  requireSetUp(setUp, "when the window began");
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
  requireSetUp(setUp, "when the window ended");
  if (!sonavelPeakKb) {
    throw std::runtime_error("the peak sizes were never read");
  }
  if (!bare.running() || !bareMultimedia.running()) {
    throw std::runtime_error("a reference tray program ended early");
  }
  openWindows(sonavel, bare, bus);
  const long sonavelOpenedPeakKb = peakResidentKb(sonavel.pid());
  const long bareOpenedPeakKb = peakResidentKb(bare.pid());

  std::printf(
      "program_cpu_bench on the %s sound server: %d x %d s disc; sonavel, paplay and mpv\n"
      "side by side, measured over %.1f s from %lld s after their start; peak RSS after %lld s\n"
      "of play\n",
      setUp.name, kTracks, kTrackMs / 1000, windowSeconds, static_cast<long long>(kSettle.count()),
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
  std::printf(
      "  peak RSS KiB once a window has been opened: sonavel (its panel) %ld, bare_qt_tray\n"
      "  (a label and a button) %ld\n",
      sonavelOpenedPeakKb, bareOpenedPeakKb);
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
               setUp.paplayCpuBudget);
  report.ratio("sonavel CPU while playing", usage[0].cpuMs(), "mpv", usage[2].cpuMs(), "ms",
               kMpvBudget);
  if (setUp.paplayWakeUpBudget) {
    report.ratio("sonavel wake-ups", usage[0].switches() / windowSeconds, "paplay",
                 usage[1].switches() / windowSeconds, "/s", *setUp.paplayWakeUpBudget);
  } else {
    report.info("sonavel wake-ups", usage[0].switches() / windowSeconds, "paplay",
                usage[1].switches() / windowSeconds, "/s");
  }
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
  report.ratio("sonavel peak RSS less the ring, panel opened",
               static_cast<double>(sonavelOpenedPeakKb) - ringKb, "bare_qt_tray, window opened",
               static_cast<double>(bareOpenedPeakKb), "KiB", kMemoryBudget);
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
