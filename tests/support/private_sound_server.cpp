// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/private_sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "support/child_process.h"

extern char** environ;

PrivateSoundServer::~PrivateSoundServer() {
  kill();
}

std::string PrivateSoundServer::address() const {
  return "unix:" + dir_.filePath(QStringLiteral("pulse.sock")).toStdString();
}

bool PrivateSoundServer::start() {
  if (!dir_.isValid() || pid_ > 0) {
    return false;
  }
  std::vector<std::string> arguments{"bash", SONAVEL_START_SOUND_SERVER, dir_.path().toStdString()};
  std::vector<char*> pointers;
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  // A process group of its own: PipeWire's server is several processes, all
  // ended with the group.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = posix_spawnp(&pid_, "bash", nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    pid_ = -1;
    return false;
  }

  // PipeWire starts three processes and a bus; on a busy machine that is slow.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // Up once streams reach the sink: PipeWire's server answers before its
    // session manager has chosen the sink.
    const ChildProcess info = ChildProcess::run({"pactl", "info"}, {"PULSE_SERVER=" + address()});
    if (info.exitCode == 0 && info.output.find("\nDefault Sink: out\n") != std::string::npos) {
      return keepClocked(deadline);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool PrivateSoundServer::keepClocked(std::chrono::steady_clock::time_point deadline) {
  // As scripts/sound-server.sh does for the shared server: an idle null sink
  // renders seconds of silence ahead, and a recorder that joins then gets them
  // in one burst, which puts its clock that far out. A recorder asking for
  // 10 ms keeps the sink rendering in small steps; in the server's process
  // group, so that it ends with the server.
  const std::string server = "--server=" + address();
  std::vector<std::string> arguments{"parec", server, "-d", "out.monitor", "--latency-msec=10",
                                     "--raw"};
  std::vector<char*> pointers;
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, pid_);
  const int spawned =
      posix_spawnp(&clockPid_, "parec", &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    clockPid_ = -1;
    return false;
  }
  // Settled once the sink's latency is that of a sound card's.
  while (std::chrono::steady_clock::now() < deadline) {
    const ChildProcess sinks =
        ChildProcess::run({"pactl", "list", "sinks"}, {"PULSE_SERVER=" + address()});
    const std::size_t at = sinks.output.find("Latency: ");
    if (at != std::string::npos &&
        std::strtol(sinks.output.c_str() + at + std::strlen("Latency: "), nullptr, 10) < 50'000) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void PrivateSoundServer::kill() {
  if (pid_ <= 0) {
    return;
  }
  ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  if (clockPid_ > 0) {
    ::waitpid(clockPid_, &status, 0);  // ended with the group
    clockPid_ = -1;
  }
}
