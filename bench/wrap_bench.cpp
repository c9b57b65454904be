// SPDX-License-Identifier: GPL-3.0-or-later
// wrap_bench: the silences a listener hears where the sound changes, on the
// test sound server (PulseAudio or PipeWire, as run-benchmarks starts it):
//
//   1. At the end of the disc: the playback monitor's 100 ms tick finds the
//      last track ended and plays track 1 again (PlayTrack). The silence from
//      the disc's last sample to track 1's first, each of kRounds, with
//      track 1 then heard whole. Budget: none in any round (the disc holds
//      none there).
//   2. At "next" on track 1: the silence between the last of track 1 and the
//      first of track 2, median of kRounds. Budget: 150 ms.
//   3. At "stop" then "play": how much of what was heard plays again (or, when
//      negative, was skipped), median of kRounds; for information.
//   4. Beside it, mpv looping the same disc's PCM: the silence from its last
//      sample to its first again, median of kMpvRounds; for information.
//
// Each figure is what the recording of the server's output shows, sample by
// sample; the disc's tones carry noise, so that a piece of the recording is
// found at one place of the disc only. Exits 1 when a budget is missed, and
// when any round could not be measured (a recording that lost samples finds
// no piece of the disc: its figure would be missing from the median).

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_players.h"
#include "budget_report.h"
#include "cdaudio/navigation/track_navigation.h"
#include "cdaudio/navigation/walk_failure_report.h"
#include "heard_disc.h"
#include "median.h"
#include "spawned_program.h"
#include "support/monitor_recording.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using Clock = MonitorRecording::Clock;
using std::chrono::milliseconds;
using support::WaitUntil;

constexpr int kRate = MonitorRecording::kSampleRate;
constexpr int kRounds = 10;
constexpr int kMpvRounds = 5;
constexpr int kTrackMs = 1000;
constexpr double kSilenceBudgetMs = 150;
constexpr milliseconds kMonitorTick{100};

double msOf(int64_t samples) {
  return static_cast<double>(samples) * 1000 / kRate;
}

class Silences : HeardDisc {
 public:
  explicit Silences(const QString& cue) : HeardDisc(cue) {}

  // Plays the last track to the disc's end with the monitor's tick and its
  // PlayTrack(1) there; the silence before track 1 came round.
  double wrap() {
    PlayTrack(device_, 3, walkFailures_);
    const auto started = Clock::now();
    while (device_.Position() < device_.Length()) {
      std::this_thread::sleep_for(kMonitorTick);
      if (Clock::now() - started > std::chrono::seconds(10)) {
        throw std::runtime_error("the disc never ended");
      }
    }
    PlayTrack(device_, 1, walkFailures_);
    const auto restarted = Clock::now();
    settle(restarted, milliseconds(kTrackMs + 300));
    const auto heard = recording_.samples();
    const auto lastTrack = std::span(image_).subspan(trackStart(3), kRate / 20);
    const auto from = sampleFrom(started - milliseconds(50));
    const auto last = tone_analysis::find(heard, lastTrack, from);
    if (!last) {
      throw std::runtime_error("the last track was not heard");
    }
    const std::size_t discEnd = *last + (image_.size() - trackStart(3));
    const auto first = tone_analysis::find(heard, std::span(image_).first(kRate / 20), discEnd);
    if (!first) {
      throw std::runtime_error("track 1 was not heard after the disc's end");
    }
    // Track 1 then plays whole, sample for sample: sound that ran on past the
    // end for a moment and was cut off for a new start is not the round.
    const auto track1 = std::span(image_).first(trackStart(2));
    if (heard.size() < *first + track1.size() ||
        !std::equal(track1.begin(), track1.end(),
                    heard.begin() + static_cast<std::ptrdiff_t>(*first))) {
      throw std::runtime_error("track 1 was not heard whole after the disc's end");
    }
    return msOf(static_cast<int64_t>(*first - discEnd));
  }

  // "next" on track 1; the silence between the two tracks' sounds.
  double next() {
    PlayTrack(device_, 1, walkFailures_);
    waitForSound(milliseconds(300));
    const auto sent = Clock::now();
    device_.setCommand(QStringLiteral("next"));
    settle(sent);
    const auto heard = recording_.samples();
    const auto from = sampleFrom(sent - milliseconds(50));
    const auto second =
        tone_analysis::find(heard, std::span(image_).subspan(trackStart(2), kRate / 20), from);
    if (!second) {
      throw std::runtime_error("track 2 was not heard after next");
    }
    const auto before = std::span(heard).subspan(from, *second - from);
    return msOf(static_cast<int64_t>(before.size() - tone_analysis::endOfSound(before)));
  }

  // "stop" and "play" on track 1; what of the sound was heard twice.
  double resume() {
    PlayTrack(device_, 1, walkFailures_);
    const auto played = Clock::now();
    waitForSound(milliseconds(400));
    const auto stopped = Clock::now();
    device_.setCommand(QStringLiteral("stop"));
    settle(stopped);
    device_.setCommand(QStringLiteral("play"));
    const auto resumed = Clock::now();
    settle(resumed);
    const auto heard = recording_.samples();
    const auto from = sampleFrom(played - milliseconds(50));
    const auto start = tone_analysis::find(heard, std::span(image_).first(kRate / 20), from);
    if (!start) {
      throw std::runtime_error("track 1 was not heard from its start");
    }
    const auto gapFrom = sampleFrom(resumed - milliseconds(50));
    const auto beforeResume = std::span(heard).subspan(*start, gapFrom - *start);
    const std::size_t stoppedAt = tone_analysis::endOfSound(beforeResume);  // into the track
    const auto afterGap = std::span(heard).subspan(gapFrom);
    const std::size_t soundAgain =
        gapFrom +
        static_cast<std::size_t>(std::find_if(afterGap.begin(), afterGap.end(),
                                              [](int16_t s) { return std::abs(s) > 64; }) -
                                 afterGap.begin());
    const auto resumedAt =
        tone_analysis::find(image_, std::span(heard).subspan(soundAgain + kRate / 100, kRate / 50));
    if (!resumedAt) {
      throw std::runtime_error("the resumed sound is not on the disc");
    }
    return msOf(static_cast<int64_t>(stoppedAt) - static_cast<int64_t>(*resumedAt - kRate / 100));
  }

 private:
  // The recorded sample played at `time`, or the first one.
  std::size_t sampleFrom(Clock::time_point time) const {
    return static_cast<std::size_t>(std::max<int64_t>(0, recording_.sampleAt(time)));
  }

  std::size_t trackStart(int32_t k) const {
    return static_cast<std::size_t>((k - 1) * kTrackMs) * kRate / 1000;
  }

  void waitForSound(milliseconds how) { waitRecorded(Clock::now() + how); }

  void settle(Clock::time_point sent, milliseconds how = milliseconds(600)) {
    waitRecorded(sent + how);
  }

  WalkFailureReport walkFailures_;
};

// mpv looping the disc's PCM, recorded from its start; the silence at each of
// its first `rounds` returns to the disc's first sample, in ms. Throws when a
// round cannot be found in the recording.
std::vector<double> mpvLoops(const QString& cue, int rounds) {
  const std::vector<int16_t> image = tone_analysis::imageSamples(cue);
  const MonitorRecording recording;
  bench_players::Disc disc;
  disc.bin = cue.left(cue.lastIndexOf(QLatin1Char('.'))).toStdString() + ".bin";
  std::vector<std::string> command = bench_players::mpvCommand(disc);
  command.insert(command.end() - 1, "--loop-file=inf");
  const SpawnedProgram mpv(command);
  const auto discMs = static_cast<int64_t>(image.size()) * 1000 / kRate;
  const auto until = Clock::now() + milliseconds((rounds + 1) * (discMs + 500) + 1000);
  if (!WaitUntil([&] { return recording.covers(until); },
                 milliseconds(discMs * (rounds + 3) + 10000))) {
    throw std::runtime_error("the recording of mpv stalled");
  }
  const auto heard = recording.samples();
  const auto lastPiece = std::span(image).last(kRate / 20);
  const auto firstPiece = std::span(image).first(kRate / 20);
  std::vector<double> silences;
  auto from = tone_analysis::find(heard, firstPiece);
  for (int round = 0; round < rounds; ++round) {
    const auto last = from ? tone_analysis::find(heard, lastPiece, *from) : std::nullopt;
    const auto next = last ? tone_analysis::find(heard, firstPiece, *last) : std::nullopt;
    if (!next) {
      throw std::runtime_error("mpv's round " + std::to_string(round + 1) +
                               " is not in the recording sample for sample");
    }
    silences.push_back(msOf(static_cast<int64_t>(*next - (*last + lastPiece.size()))));
    from = next;
  }
  return silences;
}

int bench(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
    std::fprintf(stderr, "wrap_bench: PULSE_SERVER is unset; run it through run-benchmarks\n");
    return 1;
  }
  const QString server = qEnvironmentVariable("SONAVEL_SOUND_SERVER", QStringLiteral("pulseaudio"));
  QTemporaryDir dir;
  const QString cue = dir.filePath(QStringLiteral("three.cue"));
  makeNoisyDisc(cue, {kTrackMs, kTrackMs, kTrackMs});

  int lost = 0;
  std::vector<double> wraps;
  std::vector<double> nexts;
  std::vector<double> resumes;
  {
    Silences silences(cue);
    // A recording that lost samples (the server dropped a period on a busy
    // machine) finds no piece of the disc sample for sample: that round's
    // figure is left out and counted.
    const auto measure = [&lost](std::vector<double>& figures, const auto& what) {
      try {
        figures.push_back(what());
      } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "wrap_bench: a round left out: %s\n", failure.what());
        ++lost;
      }
    };
    for (int round = 0; round < kRounds; ++round) {
      measure(wraps, [&] { return silences.wrap(); });
      measure(nexts, [&] { return silences.next(); });
      measure(resumes, [&] { return silences.resume(); });
    }
  }
  if (wraps.empty() || nexts.empty() || resumes.empty()) {
    throw std::runtime_error("no round could be measured");
  }
  std::vector<double> mpvWraps = mpvLoops(cue, kMpvRounds);
  std::printf("wrap_bench: %d rounds on %s, in ms (median, least .. most)\n", kRounds,
              qPrintable(server));
  for (const auto& [what, figures] :
       {std::pair{"disc's end to track 1", &wraps}, std::pair{"silence at next", &nexts},
        std::pair{"heard again at resume", &resumes},
        std::pair{"mpv looping the disc", &mpvWraps}}) {
    std::printf("  %-24s %7.1f  (%.1f .. %.1f)\n", what, median(*figures),
                *std::min_element(figures->begin(), figures->end()),
                *std::max_element(figures->begin(), figures->end()));
  }

  BudgetReport budgets;
  // The disc holds no silence between its last sample and its first: every
  // round's figure is 0.
  double wrapSilenceMs = 0;
  for (const double each : wraps) {
    wrapSilenceMs += each;
  }
  budgets.none("silence, disc's end to track 1, all rounds, " + server.toStdString(), wrapSilenceMs,
               "rounds", kRounds, "ms");
  budgets.under("silence at next, " + server.toStdString(), median(nexts), kSilenceBudgetMs, "ms");
  budgets.info("heard again at resume, " + server.toStdString(), median(resumes), "at stop", 0,
               "ms");
  budgets.info("silence, mpv looping the disc, " + server.toStdString(), median(mpvWraps),
               "sonavel", median(wraps), "ms");
  budgets.none("rounds' figures that could not be measured, " + server.toStdString(), lost,
               "rounds", 3 * kRounds, "figures");
  return budgets.finish();
}

}  // namespace

int main(int argc, char** argv) {
  return runBench("wrap_bench", [&] { return bench(argc, argv); });
}
