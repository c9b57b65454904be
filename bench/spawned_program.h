// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Header-only, shared by the benchmarks.
//
// A program a benchmark runs beside itself, started with posix_spawn with
// entries added to this process's environment. Its stdout goes to a pipe the
// benchmark reads or to /dev/null, its stderr to /dev/null. It is ended with
// SIGTERM by its PID, and killed if it does not end within 5 s, when this goes.
class SpawnedProgram {
 public:
  enum class Output { kDiscard, kPipe };

  explicit SpawnedProgram(const std::vector<std::string>& command,
                          const std::vector<std::string>& environment = {},
                          Output output = Output::kDiscard)
      : path_(command.at(0)), name_(path_.substr(path_.rfind('/') + 1)) {
    std::array<int, 2> pipeEnds{-1, -1};
    if (output == Output::kPipe && ::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe for " + name_);
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1] >= 0 ? pipeEnds[1] : devNull,
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
    std::vector<std::string> arguments = command;
    std::vector<std::string> entries = environmentWith(environment);
    const int spawned = posix_spawnp(&pid_, path_.c_str(), &actions, nullptr,
                                     pointers(arguments).data(), pointers(entries).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(devNull);
    if (pipeEnds[1] >= 0) {
      ::close(pipeEnds[1]);
    }
    if (spawned != 0) {
      if (pipeEnds[0] >= 0) {
        ::close(pipeEnds[0]);
      }
      throw std::runtime_error("cannot start " + name_);
    }
    output_ = pipeEnds[0];
  }

  ~SpawnedProgram() {
    stop();
    if (output_ >= 0) {
      ::close(output_);
    }
  }

  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& name() const { return name_; }
  // The read end of its stdout, with Output::kPipe; -1 otherwise.
  int output() const { return output_; }

  // Waits until the program writes this line to its stdout (Output::kPipe);
  // false when it ends its output or `limit` passes first.
  bool waitForLine(const std::string& line, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string pending;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{output_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char byte = 0;
      if (::read(output_, &byte, 1) != 1) {
        return false;
      }
      if (byte != '\n') {
        pending += byte;
      } else if (pending == line) {
        return true;
      } else {
        pending.clear();
      }
    }
  }

  // Whether it is still running (not ended nor reaped).
  bool running() {
    if (pid_ < 0) {
      return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Ends it with SIGTERM, then SIGKILL after 5 s, and reaps it.
  void stop() {
    if (pid_ < 0) {
      return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 500; ++waited) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  // This process's environment with `extra` put over it.
  static std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> entries;
    const auto put = [&entries](const std::string& entry) {
      entries[entry.substr(0, entry.find('='))] = entry;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
      put(*entry);
    }
    for (const std::string& entry : extra) {
      put(entry);
    }
    std::vector<std::string> out;
    for (const auto& named : entries) {
      out.push_back(named.second);
    }
    return out;
  }

  static std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) {
      out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
  }

  std::string path_;
  std::string name_;  // the program's file name, for messages
  pid_t pid_ = -1;
  int output_ = -1;
};
