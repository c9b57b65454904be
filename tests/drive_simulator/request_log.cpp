// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_simulator/request_log.h"

#include <fcntl.h>
#include <unistd.h>

RequestLog::~RequestLog() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void RequestLog::useFile(const std::string& path) {
  if (path == path_) {
    return;
  }
  if (fd_ >= 0) {
    ::close(fd_);
  }
  path_ = path;
  fd_ = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void RequestLog::write(int64_t ms, pid_t thread, int fd, const std::string& request) {
  if (fd_ < 0) {
    return;
  }
  const std::string line = std::to_string(ms) + " tid " + std::to_string(thread) + " fd " +
                           std::to_string(fd) + ' ' + request + '\n';
  const ssize_t written = ::write(fd_, line.data(), line.size());
  static_cast<void>(written);  // a log that cannot be written loses its line only
}
