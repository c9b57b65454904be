// Start-up to the first sound of track 1 on a generated 99-track disc, beside
// paplay's start to its first sound of the same PCM, in one run, as a ratio.
// Needs a sound server with a sink "out" (scripts/run-benchmarks starts one).
//
// The sink's monitor is read raw through parec; it delivers nothing while the
// sink is idle, so the first loud sample read marks the first sound heard.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/disc_images.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr double kBudgetRatio = 3.0;
constexpr int kTrackMs = 2000;
constexpr int kTracks = 99;
constexpr int16_t kLoud = 1000;
constexpr int kScanDelayMs = 100;  // the interval of the scan's timer

// A child process, ended and reaped when this goes.
class Child {
 public:
  Child(const std::vector<std::string>& command, const std::vector<std::string>& extraEnvironment,
        int stdoutFd = -1) {
    std::vector<char*> arguments;
    for (const auto& each : command) arguments.push_back(const_cast<char*>(each.c_str()));
    arguments.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** each = environ; *each != nullptr; ++each) environment.emplace_back(*each);
    std::vector<char*> environmentPointers;
    for (auto& each : environment) environmentPointers.push_back(each.data());
    environmentPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devNull = ::open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    if (posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(),
                     environmentPointers.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(devNull);
    if (pid_ < 0) throw std::runtime_error("cannot start " + command[0]);
  }
  ~Child() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

void writeWav(const fs::path& path, const std::vector<char>& pcm) {
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  put32(static_cast<uint32_t>(36 + pcm.size()));
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  out.write("data", 4);
  put32(static_cast<uint32_t>(pcm.size()));
  out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
}

// Milliseconds from starting `command` to the first loud sample on the monitor.
double timeToFirstSound(const std::vector<std::string>& command,
                        const std::vector<std::string>& environment) {
  std::array<int, 2> pipeFds{};
  if (::pipe(pipeFds.data()) != 0) throw std::runtime_error("pipe");
  Child recorder({"parec", "-d", "out.monitor", "--raw", "--format=s16le", "--rate=44100",
                  "--channels=2", "--latency-msec=5"},
                 {}, pipeFds[1]);
  ::close(pipeFds[1]);
  // Let the recorder connect before the clock starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  std::array<int16_t, 4096> drain{};
  while (::read(pipeFds[0], drain.data(), sizeof drain) > 0) {
  }
  ::fcntl(pipeFds[0], F_SETFL, 0);

  const auto started = Clock::now();
  Child player(command, environment);
  std::array<int16_t, 1024> samples{};
  double result = -1;
  while (result < 0 && Clock::now() - started < std::chrono::seconds(20)) {
    const ssize_t got = ::read(pipeFds[0], samples.data(), sizeof samples);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got / 2; ++i) {
      if (std::abs(samples[static_cast<size_t>(i)]) > kLoud) {
        result = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        break;
      }
    }
  }
  ::close(pipeFds[0]);
  if (result < 0) throw std::runtime_error("no sound from " + command[0]);
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    std::cerr << "start_to_first_sound_bench: PULSE_SERVER is not set; run it through "
                 "scripts/run-benchmarks\n";
    return 1;
  }
  try {
    const fs::path work = fs::temp_directory_path() / ("sonavel-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    QStringList generate{QStringLiteral("--out"),
                         QString::fromStdString((work / "disc.cue").string())};
    for (int track = 0; track < kTracks; ++track) {
      generate << QStringLiteral("--track-ms") << QString::number(kTrackMs);
    }
    if (DiscImages::runGenerator(generate).exitCode != 0) {
      throw std::runtime_error("cannot generate the disc");
    }
    std::ifstream bin(work / "disc.bin", std::ios::binary);
    std::vector<char> track1(static_cast<size_t>(kTrackMs) * 75 / 1000 * 2352);
    bin.read(track1.data(), static_cast<std::streamsize>(track1.size()));
    writeWav(work / "track1.wav", track1);

    const std::vector<std::string> programEnvironment{
        "QT_QPA_PLATFORM=offscreen", "SONAVEL_CDROM=" + (work / "disc.cue").string(),
        "XDG_CONFIG_HOME=" + (work / "config").string(),
        "SONAVEL_REGISTRY_DIR=" + (work / "registry").string()};
    std::vector<double> program;
    std::vector<double> paplay;
    for (int run = 0; run < kRuns; ++run) {
      program.push_back(timeToFirstSound({SONAVEL_BINARY}, programEnvironment));
      paplay.push_back(timeToFirstSound({"paplay", (work / "track1.wav").string()}, {}));
    }
    fs::remove_all(work);

    const double ratio = median(program) / median(paplay);
    std::printf(
        "start to first sound, 99-track disc, median of %d: sonavel %.1f ms, paplay %.1f ms\n",
        kRuns, median(program), median(paplay));
    std::printf("ratio %.2f (budget %.1f): %s\n", ratio, kBudgetRatio,
                ratio <= kBudgetRatio ? "within budget" : "OVER BUDGET");
    // For information: the program waits 100 ms after making its window
    // before the scan, by design; the rest is what start-up costs besides.
    std::printf("for information, less the %d ms wait before the scan: %.1f ms, ratio %.2f\n",
                kScanDelayMs, median(program) - kScanDelayMs,
                (median(program) - kScanDelayMs) / median(paplay));
    return ratio <= kBudgetRatio ? 0 : 1;
  } catch (const std::exception& failure) {
    std::cerr << "start_to_first_sound_bench: " << failure.what() << '\n';
    return 1;
  }
}
