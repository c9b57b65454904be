// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

// Header-only, so that the sound benchmark listens the same way.
//
// Records the test sound server's null sink "out" through its monitor with
// parec, one channel of 16-bit samples at 44.1 kHz, for as long as it lives.
//
// The sink is clocked, so sample i was played at start() + i / 44100 s; the
// start is worked out from when the samples arrive (the earliest arrival less
// the samples before it), which is good to a few milliseconds.
class MonitorRecording {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kSampleRate = 44100;

  MonitorRecording();
  ~MonitorRecording();

  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // The left channel so far.
  std::vector<int16_t> samples() const;
  // Up to `count` samples from `from` on, as far as they have arrived.
  std::vector<int16_t> samples(int64_t from, int64_t count) const;
  // When the first sample was played.
  Clock::time_point start() const;
  // The sample played at `time` (may be negative or beyond what has arrived).
  int64_t sampleAt(Clock::time_point time) const;
  Clock::time_point timeOf(int64_t sample) const;
  // Whether the samples played up to `time` have all arrived.
  bool covers(Clock::time_point time) const;

 private:
  void receive(int fd);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<int16_t> left_;
  Clock::time_point start_ = Clock::time_point::max();
  std::vector<std::byte> partialFrame_;
};

inline MonitorRecording::MonitorRecording() {
  std::array<int, 2> pipeEnds{};
  if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe for parec");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const char* argv[] = {
      "parec",        "-d",           "out.monitor", "--latency-msec=10", "--raw", "--format=s16le",
      "--rate=44100", "--channels=2", nullptr};
  const int spawned =
      posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    throw std::runtime_error("cannot start parec");
  }
  fd_ = pipeEnds[0];
  reader_ = std::thread(&MonitorRecording::receive, this, fd_);
}

inline MonitorRecording::~MonitorRecording() {
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reader_.join();  // parec's end closes the pipe
  ::close(fd_);
}

inline void MonitorRecording::receive(int fd) {
  std::array<std::byte, 8192> chunk{};
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got <= 0) {
      return;
    }
    const auto arrived = Clock::now();
    const std::lock_guard lock(mutex_);
    partialFrame_.insert(partialFrame_.end(), chunk.begin(), chunk.begin() + got);
    const std::size_t frames = partialFrame_.size() / 4;
    for (std::size_t i = 0; i < frames; ++i) {
      int16_t sample = 0;
      std::memcpy(&sample, partialFrame_.data() + i * 4, sizeof sample);
      left_.push_back(sample);
    }
    partialFrame_.erase(partialFrame_.begin(),
                        partialFrame_.begin() + static_cast<std::ptrdiff_t>(frames * 4));
    // These samples cannot have been played later than they arrived.
    const auto played = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(left_.size()) / kSampleRate));
    start_ = std::min(start_, arrived - played);
  }
}

inline std::vector<int16_t> MonitorRecording::samples() const {
  const std::lock_guard lock(mutex_);
  return left_;
}

inline std::vector<int16_t> MonitorRecording::samples(int64_t from, int64_t count) const {
  const std::lock_guard lock(mutex_);
  const auto size = static_cast<int64_t>(left_.size());
  const int64_t begin = std::clamp<int64_t>(from, 0, size);
  const int64_t end = std::clamp<int64_t>(from + count, begin, size);
  return {left_.begin() + begin, left_.begin() + end};
}

inline MonitorRecording::Clock::time_point MonitorRecording::start() const {
  const std::lock_guard lock(mutex_);
  return start_;
}

inline int64_t MonitorRecording::sampleAt(Clock::time_point time) const {
  const std::chrono::duration<double> since = time - start();
  return static_cast<int64_t>(since.count() * kSampleRate);
}

inline MonitorRecording::Clock::time_point MonitorRecording::timeOf(int64_t sample) const {
  return start() + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(sample) / kSampleRate));
}

inline bool MonitorRecording::covers(Clock::time_point time) const {
  const std::lock_guard lock(mutex_);
  if (start_ == Clock::time_point::max()) {
    return false;
  }
  const std::chrono::duration<double> since = time - start_;
  return static_cast<double>(left_.size()) >= since.count() * kSampleRate;
}
