#include "support/private_sound_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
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
  if (posix_spawnp(&pid_, "bash", nullptr, nullptr, pointers.data(), environ) != 0) {
    pid_ = -1;
    return false;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ChildProcess::run({"pactl", "info"}, {"PULSE_SERVER=" + address()}).exitCode == 0) {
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
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}
