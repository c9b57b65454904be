// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QTemporaryDir>
#include <chrono>
#include <string>

// A test sound server (scripts/start-sound-server) of the test's own, on a
// socket in a temporary folder. It can be killed and started
// again on the same socket, as a desktop's sound server that crashed and came
// back.
class PrivateSoundServer {
 public:
  PrivateSoundServer() = default;
  ~PrivateSoundServer();

  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // The value for PULSE_SERVER.
  std::string address() const;
  // Starts the server; true once it answers.
  bool start();
  // Kills the server without warning and waits for it to be gone.
  void kill();

 private:
  // Starts the recorder that keeps the null sink rendering as a sound card
  // plays; true once the sink has settled, before `deadline`.
  bool keepClocked(std::chrono::steady_clock::time_point deadline);

  QTemporaryDir dir_;
  pid_t pid_ = -1;
  pid_t clockPid_ = -1;  // in the server's process group
};
