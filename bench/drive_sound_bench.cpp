// SPDX-License-Identifier: GPL-3.0-or-later
// drive_sound_bench: a damaged disc in the simulated drive (tests/drive_simulator/),
// heard: the program beside mpv's cdda:// (paranoia 0 and 2) on the same
// damage, each recorded sample by sample from the test sound server's sink and
// matched against the disc.
//
//   for each damage and player:
//     longest silence   around the damage (samples no louder than 64); budget
//                       for the program: under 5 ms (the disc's own tone and
//                       noise never stay that quiet)
//     largest step      the largest second difference there, against the disc's
//                       own; budget for the program: at most 1.3 x
//     signal to error   of the damaged sectors against the disc, in dB, where
//                       the recording keeps the disc's timing (a stall shifts it)
//     time lost         how much longer the stretch took to be heard than it lasts
//     4x asked          whether the drive was asked for 4x (SET CD SPEED 706 kB/s
//                       or CDROM_SELECT_SPEED 4); budget for the program: yes
//   the concealment's CPU: a sector concealed by filling, in microseconds
//
// The disc: one track of tones with noise on top (make-disc-image --noise),
// 20 s, damaged 10.7 s in. Needs root (the drive's block node) and the sound
// server of scripts/run-benchmarks. Exits 1 when a budget is missed.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "budget_report.h"
#include "cdaudio/sound/sample_concealment.h"
#include "spawned_program.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/simulated_drive_control.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSector = 588;  // samples of one channel
constexpr int32_t kDamageAt = 800;
constexpr int32_t kTrackFrames = 1500;
constexpr int32_t kAround = 5;  // sectors each side of the damage that are measured
constexpr int32_t kMatch = 8;   // sectors matched to find a stretch in the recording

struct Damage {
  const char* name;
  std::vector<std::string> settings;
  int32_t sectors;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all{
      {"two sectors read back wrong (40 and 200 frames), flagged in C2",
       {"c2-pointers on", "scratch 800 10 40 flagged", "scratch 801 300 200 flagged"},
       2},
      {"a sector that never reads, 1.5 s a try",
       {"c2-pointers on", "bad-sector 800 always 1500"},
       1},
      {"a sector that never reads, failing at once",
       {"c2-pointers on", "bad-sector 800 always 0"},
       1},
  };
  return all;
}

struct Player {
  std::string name;
  std::vector<std::string> command;
  bool ours;
};

std::vector<Player> players(const std::string& device, const std::string& log) {
  const auto mpv = [&](int paranoia) {
    return Player{"mpv cdda:// paranoia " + std::to_string(paranoia),
                  {"mpv", "--no-config", "--no-video", "--no-terminal", "--ao=pulse",
                   "--audio-format=s16", "--log-file=" + log, "--cdrom-device=" + device,
                   "--cdda-paranoia=" + std::to_string(paranoia), "cdda://"},
                  false};
  };
  return {{"sonavel", {SONAVEL_BINARY}, true}, mpv(0), mpv(2)};
}

double largestStep(std::span<const int16_t> samples) {
  double largest = 0;
  for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
    largest = std::max(largest, std::abs(static_cast<double>(samples[i + 1]) -
                                         2 * static_cast<double>(samples[i]) +
                                         static_cast<double>(samples[i - 1])));
  }
  return largest;
}

std::size_t longestSilence(std::span<const int16_t> samples) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const int16_t sample : samples) {
    run = std::abs(static_cast<int>(sample)) <= tone_analysis::kSilence ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

struct Heard {
  bool pastTheDamage = false;
  double longestSilenceMs = 0;
  double largestStep = 0;
  double cleanStep = 0;
  std::optional<double> signalToErrorDb;
  double lostMs = 0;
  bool asked4x = false;
};

Heard listen(const Damage& damage, const Player& player, SimulatedDriveControl& drive,
             const std::string& disc, const std::vector<int16_t>& clean,
             const QTemporaryDir& folder) {
  std::vector<std::string> settings{"disc " + disc};
  settings.insert(settings.end(), damage.settings.begin(), damage.settings.end());
  drive.set(settings);
  const auto requestsBefore = drive.requests().size();
  MonitorRecording recording;
  std::vector<std::string> environment =
      drive.environment(SimulatedDriveControl::Sanitizers::kNone);
  environment.push_back("SONAVEL_CDROM=" + drive.devicePath());
  environment.push_back("XDG_CONFIG_HOME=" +
                        folder.filePath(QStringLiteral("config")).toStdString());
  environment.push_back("SONAVEL_REGISTRY_DIR=" +
                        folder.filePath(QStringLiteral("registry")).toStdString());
  SpawnedProgram program(player.command, environment);

  const auto stretch = [&](int32_t from) {
    return std::span(clean).subspan(static_cast<std::size_t>(from) * kSector, kMatch * kSector);
  };
  const int32_t end = kDamageAt + damage.sectors + kAround;
  std::optional<std::size_t> after;
  support::WaitUntil(
      [&] { return (after = tone_analysis::find(recording.samples(), stretch(end))).has_value(); },
      45s);
  program.stop();
  Heard heard;
  const std::vector<int16_t> recorded = recording.samples();
  const auto before = tone_analysis::find(recorded, stretch(kDamageAt - kAround - kMatch));
  const std::vector<std::string> requests = drive.requests();
  for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
    const std::string& line = requests[i];
    heard.asked4x = heard.asked4x || line.find("SET_CD_SPEED 706 -> ok") != std::string::npos ||
                    line.find("CDROM_SELECT_SPEED 4 -> ok") != std::string::npos;
  }
  if (!after || !before || *after < *before + kMatch * kSector) {
    return heard;
  }
  heard.pastTheDamage = true;
  const std::size_t from = *before + kMatch * kSector;
  const auto region = std::span(recorded).subspan(from, *after - from);
  const std::size_t expected = static_cast<std::size_t>(damage.sectors + 2 * kAround) * kSector;
  const auto cleanRegion =
      std::span(clean).subspan(static_cast<std::size_t>(kDamageAt - kAround) * kSector, expected);
  heard.longestSilenceMs = 1000.0 * static_cast<double>(longestSilence(region)) / 44100;
  heard.largestStep = largestStep(region);
  heard.cleanStep = largestStep(cleanRegion);
  heard.lostMs =
      1000.0 * (static_cast<double>(region.size()) - static_cast<double>(expected)) / 44100;
  if (region.size() == expected) {
    double signal = 0;
    double error = 0;
    for (std::size_t i = kAround * kSector; i < expected - kAround * kSector; ++i) {
      const double difference = static_cast<double>(cleanRegion[i]) - region[i];
      signal += static_cast<double>(cleanRegion[i]) * cleanRegion[i];
      error += difference * difference;
    }
    heard.signalToErrorDb = 10 * std::log10(signal / std::max(error, 1.0));
  }
  return heard;
}

// Microseconds to conceal one sector by filling, the median of 21.
double concealmentMicroseconds(const std::vector<int16_t>& left) {
  std::vector<double> times;
  for (int run = 0; run < 21; ++run) {
    std::vector<int16_t> samples(2 * 8 * kSector);
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
      samples[2 * i] = samples[2 * i + 1] = left[i];
    }
    std::vector<uint8_t> bad(8 * kSector, 0);
    std::fill_n(bad.begin() + 4 * kSector, kSector, uint8_t{1});
    const auto start = Clock::now();
    SampleConcealment::conceal(samples, bad);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int bench() {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    throw std::runtime_error("needs PULSE_SERVER; run it through run-benchmarks");
  }
  QTemporaryDir folder;
  SimulatedDriveControl drive;
  if (!folder.isValid() || !drive.problem().empty()) {
    throw std::runtime_error("no folder or no simulated drive: " + drive.problem());
  }
  const QString sheet = folder.filePath(QStringLiteral("disc.cue"));
  const auto made = DiscImages::runGenerator(
      {QStringLiteral("--out"), sheet, QStringLiteral("--track-frames"),
       QString::number(kTrackFrames), QStringLiteral("--noise"), QStringLiteral("5")});
  if (made.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + made.output.toStdString());
  }
  const std::string disc = QFile::encodeName(sheet).toStdString();
  const std::vector<int16_t> clean = tone_analysis::imageSamples(sheet);

  std::printf("drive_sound_bench: %d s disc, damaged at %.1f s; sonavel beside mpv cdda://\n",
              kTrackFrames / 75, kDamageAt / 75.0);
  BudgetReport report;
  for (const Damage& damage : damages()) {
    std::printf("-- %s\n", damage.name);
    const std::string log = folder.filePath(QStringLiteral("mpv.log")).toStdString();
    for (const Player& player : players(drive.devicePath(), log)) {
      const Heard heard = listen(damage, player, drive, disc, clean, folder);
      const std::string who = player.name + ": ";
      if (!heard.pastTheDamage) {
        std::printf("   %s not heard past the damage within 45 s\n", player.name.c_str());
        if (!player.ours) {
          QFile file(QString::fromStdString(log));
          if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            std::printf("%s\n", text.right(1500).constData());
          }
        }
        if (player.ours) {
          report.none(who + "not heard past the damage", 1, "runs", 1, "");
        }
        continue;
      }
      std::printf(
          "   %-26s silence %7.1f ms, step %7.0f (disc %5.0f), S/E %s dB, lost %7.1f ms, "
          "4x %s\n",
          player.name.c_str(), heard.longestSilenceMs, heard.largestStep, heard.cleanStep,
          heard.signalToErrorDb ? std::to_string(*heard.signalToErrorDb).c_str() : "n/a",
          heard.lostMs, heard.asked4x ? "asked" : "not asked");
      if (player.ours) {
        report.under(who + "longest silence", heard.longestSilenceMs, 5, "ms");
        report.ratio(who + "largest step", heard.largestStep, "the disc's", heard.cleanStep, "",
                     1.3);
        report.none(who + "drive not asked for 4x", heard.asked4x ? 0 : 1, "runs", 1, "");
      }
    }
  }
  report.info("concealment of one sector by filling", concealmentMicroseconds(clean), "a sector",
              1e6 / 75, "us");
  return report.finish();
}

}  // namespace

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);  // for the waits' event loop
  try {
    return bench();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "drive_sound_bench: %s\n", failure.what());
    return 1;
  }
}
