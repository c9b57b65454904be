// SPDX-License-Identifier: GPL-3.0-or-later
// play_instructions_bench: the instructions the whole program runs (every
// thread, as callgrind counts them) over a fixed 20 s of play of a generated
// disc, its panel closed, on the test desktop, beside paplay playing the same
// PCM to the same sound server at the same time under callgrind too. Unlike
// the time on CPU, the count hardly moves with what else the machine does.
//
//   figure:    the program's instructions over the 20 s, counted from once
//              both play (start-up is not counted)
//   reference: paplay's instructions over the same 20 s
//   budget:    figure at most 2.25 x reference
//
// Over half of the program's count is the sound copied twice on its way to
// the ring (libcdio reads an image through stdio's buffer) and once from the
// ring into the sound server's memory; paplay copies it about twice.
//
// Both must have a stream playing on the server at the stretch's start and
// end. Needs valgrind, the sound server and desktop of scripts/run-benchmarks.
// Exits 1 when the budget is missed.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_players.h"
#include "budget_report.h"
#include "spawned_program.h"
#include "support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kTracks = 3;
constexpr int kTrackMs = 20'000;
constexpr auto kStretch = 20s;
// Start-up under callgrind takes some seconds; after this long a player that
// is not yet heard never will be.
constexpr auto kMostStartUp = 60s;
constexpr auto kLookEvery = 500ms;
constexpr double kPaplayBudget = 2.25;

std::vector<std::string> underCallgrind(const std::filesystem::path& out,
                                        std::vector<std::string> command) {
  std::vector<std::string> wrapped{"valgrind", "--tool=callgrind", "--quiet",
                                   "--callgrind-out-file=" + out.string()};
  wrapped.insert(wrapped.end(), command.begin(), command.end());
  return wrapped;
}

// Whether `pid` has an uncorked stream on the server.
bool playing(pid_t pid) {
  const ChildProcess pactl = ChildProcess::run({"pactl", "list", "sink-inputs"});
  if (pactl.exitCode != 0) {
    throw std::runtime_error("pactl list sink-inputs failed: " + pactl.errors);
  }
  const QRegularExpression owner(QStringLiteral("application\\.process\\.id = \"(\\d+)\""));
  for (const QString& stream :
       QString::fromStdString(pactl.output).split(QStringLiteral("Sink Input #"))) {
    const QRegularExpressionMatch match = owner.match(stream);
    if (match.hasMatch() && match.captured(1).toInt() == pid &&
        stream.contains(QStringLiteral("Corked: no"))) {
      return true;
    }
  }
  return false;
}

void requirePlaying(const std::vector<SpawnedProgram*>& players, const char* when) {
  for (SpawnedProgram* player : players) {
    if (!player->running() || !playing(player->pid())) {
      throw std::runtime_error(player->name() + " had no stream playing " + when);
    }
  }
}

void callgrindControl(const std::string& order, pid_t pid) {
  const ChildProcess control = ChildProcess::run({"callgrind_control", order, std::to_string(pid)});
  if (control.exitCode != 0) {
    throw std::runtime_error("callgrind_control " + order + " failed: " + control.errors);
  }
}

// The instructions counted in callgrind's first dump to `out`.
double dumpedInstructions(const std::filesystem::path& out) {
  const std::filesystem::path dump = out.string() + ".1";
  std::ifstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("summary: ") || line.starts_with("totals: ")) {
      return std::stod(line.substr(line.find(' ') + 1));
    }
  }
  throw std::runtime_error("no count in " + dump.string());
}

int bench() {
  bench_players::requireServerAndDesktop("play_instructions_bench");
  QTemporaryDir folder;
  if (!folder.isValid()) {
    throw std::runtime_error("no temporary folder");
  }
  const std::filesystem::path work = folder.path().toStdString();
  const bench_players::Disc disc = bench_players::makeDisc(work, "three", kTracks, kTrackMs);

  const std::filesystem::path sonavelOut = work / "sonavel.callgrind";
  const std::filesystem::path paplayOut = work / "paplay.callgrind";
  SpawnedProgram sonavel(underCallgrind(sonavelOut, {SONAVEL_BINARY}),
                         bench_players::sonavelEnvironment(disc, work));
  SpawnedProgram paplay(underCallgrind(paplayOut, bench_players::paplayCommand(disc)));
  const std::vector<SpawnedProgram*> players{&sonavel, &paplay};

  const auto deadline = Clock::now() + kMostStartUp;
  while (!playing(sonavel.pid()) || !playing(paplay.pid())) {
    if (Clock::now() > deadline) {
      throw std::runtime_error("the players were not both heard within a minute");
    }
    std::this_thread::sleep_for(kLookEvery);
  }
  // The first moments of play, the lead being written, are start-up too.
  std::this_thread::sleep_for(2s);
  requirePlaying(players, "when the stretch began");
  for (SpawnedProgram* player : players) {
    callgrindControl("--zero", player->pid());
  }
  std::this_thread::sleep_for(kStretch);
  for (SpawnedProgram* player : players) {
    callgrindControl("--dump", player->pid());
  }
  requirePlaying(players, "when the stretch ended");
  const double sonavelCount = dumpedInstructions(sonavelOut);
  const double paplayCount = dumpedInstructions(paplayOut);

  std::printf(
      "play_instructions_bench: %d x %d s disc; sonavel and paplay side by side under\n"
      "callgrind, instructions of every thread over %lld s of play from once both were heard\n",
      kTracks, kTrackMs / 1000, static_cast<long long>(kStretch.count()));
  std::printf("  %-10s %16s %14s\n", "process", "instructions", "per s of play");
  const auto seconds = static_cast<double>(kStretch.count());
  std::printf("  %-10s %16.0f %14.0f\n", "sonavel", sonavelCount, sonavelCount / seconds);
  std::printf("  %-10s %16.0f %14.0f\n", "paplay", paplayCount, paplayCount / seconds);

  BudgetReport report;
  report.ratio("sonavel instructions while playing", sonavelCount, "paplay", paplayCount, "Ir",
               kPaplayBudget);
  return report.finish();
}

}  // namespace

int main() {
  try {
    return bench();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "play_instructions_bench: %s\n", error.what());
    return 1;
  }
}
