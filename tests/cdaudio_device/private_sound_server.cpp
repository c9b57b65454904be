#include "private_sound_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QFile>
#include <chrono>
#include <thread>
#include <vector>

#include "child_process.h"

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
  const std::string folder = dir_.path().toStdString();
  const std::string script = folder + "/server.pa";
  QFile scriptFile(QString::fromStdString(script));
  if (!scriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return false;
  }
  scriptFile.write(
      "load-module module-null-sink sink_name=out rate=44100 channels=2 norewinds=1\n"
      "set-default-sink out\n");
  scriptFile.write(("load-module module-native-protocol-unix auth-anonymous=1 socket=" + folder +
                    "/pulse.sock\n")
                       .c_str());
  scriptFile.close();

  std::vector<std::string> arguments{"pulseaudio",
                                     "-n",
                                     "-F",
                                     script,
                                     "--exit-idle-time=-1",
                                     "--daemonize=no",
                                     "--use-pid-file=no",
                                     "--log-target=file:" + folder + "/server.log"};
  // Its own home and runtime folder, so that it shares nothing with another server.
  std::vector<std::string> environment{"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_RUNTIME_DIR=", 0) != 0) {
      environment.push_back(text);
    }
  }
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) {
      out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
  };
  if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, pointers(arguments).data(),
                   pointers(environment).data()) != 0) {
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
