// SPDX-License-Identifier: GPL-3.0-or-later
// seek_bench: a seek within the track as the recording of the server's output
// hears it, over 10 rounds of a seek from 0.5 s to 30 s into track 1:
//
//   1. Where in the track the sound after the jump begins, less 30 s. Budget:
//      within 50 ms either way, in every round.
//   2. The median time from the seek to the first sample from there in the
//      recording. Budget: 150 ms, as for "next" and "stop" (sound_bench).
//
// Needs the server that scripts/run-benchmarks starts (PULSE_SERVER). Exits 1
// when a budget is missed.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench_main.h"
#include "budget_report.h"
#include "heard_disc.h"
#include "median.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using support::WaitUntil;

constexpr int kRate = MonitorRecording::kSampleRate;
constexpr int kRounds = 10;
constexpr int kTargetMs = 30'000;
constexpr double kPlaceBudgetMs = 50;
constexpr double kLatencyBudgetMs = 150;

struct Jump {
  double placeErrorMs = 0;  // where the sound after it begins in the track, less the target
  double latencyMs = 0;     // from the seek to that sound in the recording
};

class SeekHeard : HeardDisc {
 public:
  explicit SeekHeard(const QString& cue) : HeardDisc(cue) {
    device_.setCommand(QStringLiteral("play"));
  }

  Jump round() {
    device_.SeekInTrack(0);
    if (!WaitUntil([&] { return device_.Position() >= 500; })) {
      throw std::runtime_error("the disc did not play");
    }
    const auto sent = Clock::now();
    device_.SeekInTrack(kTargetMs);
    waitRecorded(sent + milliseconds(400));
    // A piece well after the jump, found in the disc; from there back to
    // where the recording and the disc part is where the jump was heard.
    const auto heard = recording_.samples();
    const auto after = static_cast<std::size_t>(recording_.sampleAt(sent + milliseconds(300)));
    const auto piece = std::span<const int16_t>(heard).subspan(after, kRate / 100);
    const auto inDisc = tone_analysis::find(image_, piece);
    if (!inDisc) {
      throw std::runtime_error("what played after the seek is not on the disc");
    }
    std::size_t back = 0;
    while (back < after && back < *inDisc &&
           heard[after - back - 1] == image_[*inDisc - back - 1]) {
      ++back;
    }
    const auto jumpedTo = static_cast<int64_t>(*inDisc - back);
    const auto heardAt = static_cast<int64_t>(after - back);
    return {static_cast<double>(jumpedTo - int64_t{kTargetMs} * kRate / 1000) * 1000 / kRate,
            std::chrono::duration<double, std::milli>(recording_.timeOf(heardAt) - sent).count()};
  }
};

int run(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
    throw std::runtime_error("PULSE_SERVER is unset: run through scripts/run-benchmarks");
  }
  DiscImages images;
  const QString cue = images.path(QStringLiteral("disc.cue"));
  makeNoisyDisc(cue, {40000, 40000});

  SeekHeard seeks(cue);
  std::vector<double> places;
  std::vector<double> latencies;
  for (int k = 0; k < kRounds; ++k) {
    const Jump jump = seeks.round();
    places.push_back(jump.placeErrorMs);
    latencies.push_back(jump.latencyMs);
  }
  const auto [earliest, latest] = std::minmax_element(places.begin(), places.end());
  const double farthest = std::max(std::abs(*earliest), std::abs(*latest));
  std::printf(
      "  seek to 30 s, %d rounds: the sound after it began %+.1f .. %+.1f ms from 30 s,\n"
      "  heard %.1f ms after the seek (median; %.1f .. %.1f)\n",
      kRounds, *earliest, *latest, median(latencies),
      *std::min_element(latencies.begin(), latencies.end()),
      *std::max_element(latencies.begin(), latencies.end()));
  BudgetReport budgets;
  budgets.under("seek: farthest from 30 s heard after it", farthest, kPlaceBudgetMs, "ms");
  budgets.under("seek to its sound, median", median(latencies), kLatencyBudgetMs, "ms");
  return budgets.finish();
}

}  // namespace

int main(int argc, char** argv) {
  return runBench("seek_bench", [&] { return run(argc, argv); });
}
