// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>

extern char** environ;

namespace {

// This process's environment with `extra` put over it: "NAME=value" sets,
// a bare "NAME" takes the variable away.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    entries[text.substr(0, text.find('='))] = text;
  }
  for (const std::string& entry : extra) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) {
      entries.erase(entry);
    } else {
      entries[entry.substr(0, equals)] = entry;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries) {
    out.push_back(entry);
  }
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) {
    out.push_back(text.data());
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess ChildProcess::run(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment) {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (::pipe2(out.data(), O_CLOEXEC) != 0) {
    return {};
  }
  if (::pipe2(err.data(), O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> argv = arguments;
  std::vector<std::string> envp = environmentWith(environment);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr,
                                   pointers(argv).data(), pointers(envp).data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);

  ChildProcess child;
  std::array<pollfd, 2> ends{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
  std::array<std::string*, 2> into{&child.output, &child.errors};
  std::array<char, 4096> chunk{};
  int open = spawned == 0 ? 2 : 0;
  while (open > 0 && ::poll(ends.data(), ends.size(), -1) > 0) {
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) {
        continue;
      }
      const ssize_t got = ::read(ends[i].fd, chunk.data(), chunk.size());
      if (got > 0) {
        into[i]->append(chunk.data(), static_cast<std::size_t>(got));
      } else {
        ends[i].fd = -1;
        --open;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    child.exitCode = WEXITSTATUS(status);
  }
  return child;
}

namespace support {

pid_t StartProgram(const std::string& binary, const std::vector<std::string>& environment,
                   const std::string& errorsPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv{binary};
  std::vector<std::string> envp = environmentWith(environment);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, pointers(argv).data(),
                                  pointers(envp).data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

pid_t RunInChild(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    bool succeeded = false;
    try {
      succeeded = work();
    } catch (...) {
      succeeded = false;
    }
    _exit(succeeded ? 0 : 1);
  }
  return child;
}

int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

int WaitForExitWithin(pid_t child, std::chrono::milliseconds limit) {
  // The child's pid file descriptor becomes readable when it ends.
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (handle >= 0) {
    pollfd ended{handle, POLLIN, 0};
    const int ready = poll(&ended, 1, static_cast<int>(limit.count()));
    close(handle);
    if (ready == 0) {
      kill(child, SIGKILL);
      WaitForExit(child);
      return kStillRunning;
    }
  }
  return WaitForExit(child);
}

}  // namespace support
