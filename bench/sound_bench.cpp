// SPDX-License-Identifier: GPL-3.0-or-later
// sound_bench: the device's sound path, measured against the test sound server.
//
//   1. CPU seconds and peak memory of the device playing 60 s of a generated
//      disc in a process of its own, beside paplay playing the same PCM to the
//      same server at the same time; printed as ratios. Budget: the device's CPU
//      from "play" to the disc's end at most 1.5 x paplay's. The device's whole
//      process, Qt's start included, is printed too.
//   2. The median over 20 of the time from "next", "prev", "stop" and "play"
//      (after a stop) to their audible effect in the recording of the
//      server's output. Budget: 150 ms.
//   3. Position against what is heard: Position read every 20 ms while track 1
//      plays, each reading compared with where the recording has got to on
//      the disc. Budget: every reading within 150 ms.
//   4. The disc taken out (its image removed) while it plays, to the end of
//      its sound, median over 10. Budget: 400 ms (the presence check comes at
//      most every 100 ms, then the sound is flushed).
//
// Needs the server that scripts/run-benchmarks starts (PULSE_SERVER). Exits 1
// when a budget is missed.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "budget_report.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "median.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

extern char** environ;

namespace {

using Clock = MonitorRecording::Clock;
using std::chrono::milliseconds;
using support::WaitUntil;

constexpr int kRate = MonitorRecording::kSampleRate;
constexpr int kPlaySeconds = 60;
constexpr int kRounds = 20;
constexpr int kTakeOutRounds = 10;
constexpr double kCpuBudget = 1.5;
constexpr double kLatencyBudgetMs = 150;
constexpr double kPositionBudgetMs = 150;
constexpr double kTakeOutBudgetMs = 400;

struct Usage {
  double cpuSeconds = 0;
  long peakKb = 0;
};

// The peak resident size of a running process. The kernel's own figure for a
// child counts the parent's size at the spawn, so it is read from the process.
long peakKbOf(pid_t pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return 0;
  }
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
    if (line.startsWith("VmHWM:")) {
      return line.mid(6).trimmed().split(' ').front().toLong();
    }
  }
  return 0;
}

// Runs programs side by side, so that both meet the same load, and returns
// what each used.
std::vector<Usage> runSideBySide(const std::vector<std::vector<std::string>>& commands) {
  std::vector<pid_t> pids;
  for (const auto& arguments : commands) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + arguments[0]);
    }
    pids.push_back(pid);
  }
  std::vector<Usage> usages(pids.size());
  std::size_t running = pids.size();
  while (running > 0) {
    for (std::size_t i = 0; i < pids.size(); ++i) {
      if (pids[i] == 0) {
        continue;
      }
      usages[i].peakKb = std::max(usages[i].peakKb, peakKbOf(pids[i]));
      int status = 0;
      rusage usage{};
      const pid_t ended = wait4(pids[i], &status, WNOHANG, &usage);
      if (ended == 0) {
        continue;
      }
      if (ended != pids[i] || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(commands[i][0] + " failed with status " + std::to_string(status));
      }
      const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
      };
      usages[i].cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
      pids[i] = 0;
      --running;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return usages;
}

QString makeDisc(const QTemporaryDir& dir, const QString& name, int tracks, int trackMs) {
  const QString cue = dir.filePath(name + QStringLiteral(".cue"));
  QStringList arguments{QStringLiteral("--out"), cue};
  for (int k = 0; k < tracks; ++k) {
    arguments << QStringLiteral("--track-ms") << QString::number(trackMs);
  }
  const DiscImages::Run generator = DiscImages::runGenerator(arguments);
  if (generator.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + generator.output.toStdString());
  }
  return cue;
}

// The disc's PCM as a WAV file for paplay.
QString writeWav(const QString& cue) {
  QString bin = cue;
  bin.replace(QStringLiteral(".cue"), QStringLiteral(".bin"));
  QFile in(bin);
  QString wav = cue;
  wav.replace(QStringLiteral(".cue"), QStringLiteral(".wav"));
  QFile out(wav);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
    throw std::runtime_error("cannot write " + wav.toStdString());
  }
  const QByteArray pcm = in.readAll();
  QDataStream header(&out);
  header.setByteOrder(QDataStream::LittleEndian);
  header.writeRawData("RIFF", 4);
  header << quint32(36 + pcm.size());
  header.writeRawData("WAVEfmt ", 8);
  header << quint32(16) << quint16(1) << quint16(2) << quint32(kRate) << quint32(kRate * 4)
         << quint16(4) << quint16(16);
  header.writeRawData("data", 4);
  header << quint32(pcm.size());
  out.write(pcm);
  return wav;
}

double cpuSecondsSoFar() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child: the device plays the disc to its end, polled as the program polls
// it, and writes the CPU seconds it used from "play" on into `report`.
int playDevice(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  DiscTransportCdAudioDevice device(QString::fromLocal8Bit(argv[2]));
  device.setDeviceType(QStringLiteral("CdAudio"));
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  const double before = cpuSecondsSoFar();
  device.setCommand(QStringLiteral("play"));
  QTimer monitor;
  QObject::connect(&monitor, &QTimer::timeout, [&device] {
    device.Position();
    if (device.Mode() != CdAudioDevice::kModePlaying) {
      QCoreApplication::quit();
    }
  });
  monitor.start(100);
  QCoreApplication::exec();
  const double whilePlaying = cpuSecondsSoFar() - before;
  device.setCommand(QStringLiteral("close"));
  QFile report(QString::fromLocal8Bit(argv[3]));
  if (!report.open(QIODevice::WriteOnly) || report.write(QByteArray::number(whilePlaying)) <= 0) {
    return 1;
  }
  return 0;
}

// The sink's configured latency in ms: how long after it has rendered a sample,
// and so put it into the recording, a sound card would play it.
double sinkLatencyMs() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
  if (!pactl.waitForFinished(10000)) {
    throw std::runtime_error("pactl did not answer");
  }
  const QString sinks = QString::fromUtf8(pactl.readAllStandardOutput());
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("configured (\\d+) usec")).match(sinks);
  if (!match.hasMatch()) {
    throw std::runtime_error("no sink latency in pactl's answer");
  }
  return match.captured(1).toDouble() / 1000;
}

// The tone of each track of a generated disc, from the list beside it.
std::vector<double> tonesOf(const QString& cue) {
  QString path = cue;
  path.replace(QStringLiteral(".cue"), QStringLiteral(".tones"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    throw std::runtime_error("no tones beside the disc");
  }
  std::vector<double> tones;
  while (!file.atEnd()) {
    tones.push_back(QString::fromUtf8(file.readLine()).section(QLatin1Char(' '), 1).toDouble());
  }
  return tones;
}

// Times from the commands to what the recording shows of them, and Position
// against what it shows is heard.
class CommandLatency {
 public:
  explicit CommandLatency(const QString& cue)
      : tones_(tonesOf(cue)), image_(tone_analysis::imageSamples(cue)), device_(cue) {
    device_.setDeviceType(QStringLiteral("CdAudio"));
    device_.setCommand(QStringLiteral("open"));
    device_.setTimeFormat(0);
  }

  // From "next" on track 1 to the first sample of track 2.
  double next() {
    playFromStartOf(1);
    const auto sent = Clock::now();
    device_.setCommand(QStringLiteral("next"));
    return toStartOf(2, sent, "next");
  }

  // From "prev" on track 2 to the first sample of track 1.
  double prev() {
    playFromStartOf(2);
    const auto sent = Clock::now();
    device_.setCommand(QStringLiteral("prev"));
    return toStartOf(1, sent, "prev");
  }

  // From "play" after a stop to the first sound.
  double play() {
    device_.setCommand(QStringLiteral("play"));
    waitToHear(device_.Track());
    device_.setCommand(QStringLiteral("stop"));
    settle(Clock::now());
    const auto sent = Clock::now();
    device_.setCommand(QStringLiteral("play"));
    settle(sent);
    const int64_t from = recording_.sampleAt(sent - milliseconds(50));
    const auto after = recording_.samples(from, kRate);
    const auto loud = std::find_if(after.begin(), after.end(), [](int16_t s) {
      return std::abs(static_cast<int>(s)) > tone_analysis::kSilence;
    });
    if (loud == after.end()) {
      throw std::runtime_error("nothing was heard after play");
    }
    return msSince(sent, from + (loud - after.begin()));
  }

  // Position read every 20 ms for `readingMs` of track 1 played from its
  // start, less where the recording shows the disc had got to at the time;
  // the readings from 100 ms on, where either may no longer be a tick ahead.
  std::vector<double> positionErrors(int readingMs) {
    device_.setCommand(QStringLiteral("stop"));
    device_.setCommand(QStringLiteral("prev"));
    device_.setCommand(QStringLiteral("prev"));
    const auto sent = Clock::now();
    device_.setCommand(QStringLiteral("play"));
    struct Reading {
      Clock::time_point time;
      int32_t position;
    };
    std::vector<Reading> readings;
    auto nextReading = sent;
    WaitUntil(
        [&] {
          const auto now = Clock::now();
          if (now >= nextReading) {
            readings.push_back({now, device_.Position()});
            nextReading += milliseconds(20);
          }
          return now - sent >= milliseconds(readingMs);
        },
        milliseconds(readingMs + 5000));
    settle(Clock::now());
    const auto heard = recording_.samples();
    const int64_t from = recording_.sampleAt(sent - milliseconds(50));
    const auto first = tone_analysis::find(heard, std::span(image_).first(kRate / 20),
                                           static_cast<std::size_t>(std::max<int64_t>(0, from)));
    if (!first) {
      throw std::runtime_error("track 1 was not heard from its start");
    }
    std::vector<double> errors;
    for (const Reading& reading : readings) {
      const int64_t heardMs =
          (recording_.sampleAt(reading.time) - static_cast<int64_t>(*first)) * 1000 / kRate;
      if (heardMs >= 100) {
        errors.push_back(static_cast<double>(reading.position - heardMs));
      }
    }
    return errors;
  }

  // From "stop" to the end of the sound.
  double stop() {
    device_.setCommand(QStringLiteral("play"));
    waitToHear(device_.Track());
    const auto sent = Clock::now();
    device_.setCommand(QStringLiteral("stop"));
    settle(sent);
    // Looked for from a little before the command: the recording's times are
    // known only to within the sink's latency.
    const int64_t from = recording_.sampleAt(sent - milliseconds(50));
    const auto around = recording_.samples(from, kRate / 2);
    return msSince(sent, from + static_cast<int64_t>(tone_analysis::endOfSound(around)));
  }

 private:
  // Plays track k from its start, and waits until it is heard.
  void playFromStartOf(int32_t k) {
    device_.setCommand(QStringLiteral("stop"));
    device_.setCommand(QStringLiteral("prev"));
    device_.setCommand(QStringLiteral("prev"));
    for (int32_t t = 1; t < k; ++t) {
      device_.setCommand(QStringLiteral("next"));
    }
    device_.setCommand(QStringLiteral("play"));
    waitToHear(k);
  }

  // From `sent` to the first sample of track k in the recording.
  double toStartOf(int32_t k, Clock::time_point sent, const char* word) {
    settle(sent);
    const int64_t start = static_cast<int64_t>(device_.Length() / 3) * (k - 1) * kRate / 1000;
    const auto wanted = std::span(image_).subspan(static_cast<std::size_t>(start), kRate / 20);
    const auto heard = recording_.samples();
    const int64_t from = recording_.sampleAt(sent - milliseconds(50));  // as for stop
    const auto at =
        tone_analysis::find(heard, wanted, static_cast<std::size_t>(std::max<int64_t>(0, from)));
    if (!at) {
      throw std::runtime_error("track " + std::to_string(k) + " was not heard after " + word);
    }
    return msSince(sent, static_cast<int64_t>(*at));
  }

  void waitToHear(int32_t track) {
    const double tone = tones_[static_cast<std::size_t>(track - 1)];
    const bool heard = WaitUntil([&] {
      const auto time = Clock::now() - milliseconds(20);
      if (!recording_.covers(time)) {
        return false;
      }
      const auto last = recording_.samples(recording_.sampleAt(time) - kRate / 20, kRate / 20);
      return std::abs(tone_analysis::frequencyHz(last, kRate) - tone) < 10;
    });
    if (!heard) {
      throw std::runtime_error("track " + std::to_string(track) + " was never heard");
    }
  }

  void settle(Clock::time_point sent) {
    if (!WaitUntil([&] { return recording_.covers(sent + milliseconds(600)); })) {
      throw std::runtime_error("the recording stalled");
    }
  }

  // From the command to when a sound card would play the recorded sample.
  double msSince(Clock::time_point sent, int64_t sample) const {
    return std::chrono::duration<double, std::milli>(recording_.timeOf(sample) - sent).count() +
           sinkLatencyMs_;
  }

  std::vector<double> tones_;
  std::vector<int16_t> image_;
  MonitorRecording recording_;
  DiscTransportCdAudioDevice device_;
  double sinkLatencyMs_ = sinkLatencyMs();
};

// From the disc's image removed while it plays to the end of its sound, on a
// disc of one track made for each round, as the device polls for the disc.
class TakeOutLatency {
 public:
  explicit TakeOutLatency(const QTemporaryDir& dir) : dir_(dir) {}

  double round(int number) {
    const QString cue = makeDisc(dir_, QStringLiteral("out%1").arg(number), 1, 10000);
    const double tone = tonesOf(cue).front();
    DiscTransportCdAudioDevice device(cue);
    device.setDeviceType(QStringLiteral("CdAudio"));
    device.setCommand(QStringLiteral("open"));
    device.setTimeFormat(0);
    device.setCommand(QStringLiteral("play"));
    const bool heard = WaitUntil([&] {
      const auto time = Clock::now() - milliseconds(20);
      if (!recording_.covers(time) || device.Position() < 300) {
        return false;
      }
      const auto last = recording_.samples(recording_.sampleAt(time) - kRate / 20, kRate / 20);
      return std::abs(tone_analysis::frequencyHz(last, kRate) - tone) < 10;
    });
    if (!heard) {
      throw std::runtime_error("the disc to take out was never heard");
    }
    const auto sent = Clock::now();
    if (!QFile::remove(cue)) {
      throw std::runtime_error("cannot remove " + cue.toStdString());
    }
    if (!WaitUntil([&] { return device.Mode() == CdAudioDevice::kModeNotReady; }) ||
        !WaitUntil([&] { return recording_.covers(sent + milliseconds(1000)); })) {
      throw std::runtime_error("the disc taken out was never missed");
    }
    const int64_t from = recording_.sampleAt(sent - milliseconds(50));
    const auto around = recording_.samples(from, kRate);
    return std::chrono::duration<double, std::milli>(
               recording_.timeOf(from + static_cast<int64_t>(tone_analysis::endOfSound(around))) -
               sent)
               .count() +
           sinkLatencyMs_;
  }

 private:
  const QTemporaryDir& dir_;
  MonitorRecording recording_;
  double sinkLatencyMs_ = sinkLatencyMs();
};

void printSpread(const char* what, const std::vector<double>& values) {
  std::printf("    %-5s %6.1f ms  (%.1f .. %.1f)\n", what, median(values),
              *std::min_element(values.begin(), values.end()),
              *std::max_element(values.begin(), values.end()));
}

int bench(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
    std::fprintf(stderr, "sound_bench: PULSE_SERVER is unset; run it through run-benchmarks\n");
    return 1;
  }
  QTemporaryDir dir;
  const QString disc = makeDisc(dir, QStringLiteral("sixty"), 6, kPlaySeconds * 1000 / 6);
  const QString wav = writeWav(disc);

  std::printf("sound_bench: %d s of a generated disc to the test sound server\n", kPlaySeconds);
  const QString report = dir.filePath(QStringLiteral("device-cpu"));
  const auto usages =
      runSideBySide({{"/proc/self/exe", "--play", disc.toStdString(), report.toStdString()},
                     {"paplay", wav.toStdString()}});
  const Usage& device = usages[0];
  const Usage& paplay = usages[1];
  QFile reported(report);
  if (!reported.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("the device's process reported nothing");
  }
  const double devicePlaying = reported.readAll().toDouble();
  std::printf("  %-26s %8s %14s\n", "", "CPU s", "peak RSS KiB");
  std::printf("  %-26s %8.3f %14ld\n", "device, from play to end", devicePlaying, device.peakKb);
  std::printf("  %-26s %8.3f\n", "device's process, in all", device.cpuSeconds);
  std::printf("  %-26s %8.3f %14ld\n", "paplay", paplay.cpuSeconds, paplay.peakKb);

  std::vector<double> nexts;
  std::vector<double> prevs;
  std::vector<double> stops;
  std::vector<double> plays;
  std::vector<double> positionErrors;
  {
    CommandLatency latency(makeDisc(dir, QStringLiteral("three"), 3, 20000));
    for (int round = 0; round < kRounds; ++round) {
      nexts.push_back(latency.next());
      prevs.push_back(latency.prev());
      stops.push_back(latency.stop());
      plays.push_back(latency.play());
    }
    for (int round = 0; round < 3; ++round) {
      const auto errors = latency.positionErrors(4000);
      positionErrors.insert(positionErrors.end(), errors.begin(), errors.end());
    }
  }
  std::vector<double> takeOuts;
  {
    TakeOutLatency latency(dir);
    for (int round = 0; round < kTakeOutRounds; ++round) {
      takeOuts.push_back(latency.round(round));
    }
  }
  std::printf(
      "  command to audible change, median of %d: the change in the recording plus the\n"
      "  sink's latency of %.0f ms, good to about that latency\n",
      kRounds, sinkLatencyMs());
  printSpread("next", nexts);
  printSpread("prev", prevs);
  printSpread("stop", stops);
  printSpread("play", plays);
  std::printf("  disc taken out to silence, median of %d\n", kTakeOutRounds);
  printSpread("out", takeOuts);
  std::vector<double> positionMisses;
  for (const double error : positionErrors) {
    positionMisses.push_back(std::abs(error));
  }
  std::printf("  Position less what is heard, %zu readings\n", positionErrors.size());
  printSpread("error", positionErrors);

  BudgetReport budgets;
  budgets.ratio("device CPU, play to end", devicePlaying * 1000, "paplay, whole process",
                paplay.cpuSeconds * 1000, "ms", kCpuBudget);
  budgets.info("device process peak RSS", static_cast<double>(device.peakKb), "paplay",
               static_cast<double>(paplay.peakKb), "KiB");
  budgets.under("next to audible change, median", median(nexts), kLatencyBudgetMs, "ms");
  budgets.under("prev to audible change, median", median(prevs), kLatencyBudgetMs, "ms");
  budgets.under("stop to audible change, median", median(stops), kLatencyBudgetMs, "ms");
  budgets.under("play to audible change, median", median(plays), kLatencyBudgetMs, "ms");
  budgets.under("Position off what is heard, at most",
                *std::max_element(positionMisses.begin(), positionMisses.end()), kPositionBudgetMs,
                "ms");
  budgets.under("disc taken out to silence, median", median(takeOuts), kTakeOutBudgetMs, "ms");
  return budgets.finish();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "--play") {
      return playDevice(argc, argv);
    }
    return bench(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sound_bench: %s\n", error.what());
    return 1;
  }
}
