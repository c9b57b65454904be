// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/simulated_drive_control.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

constexpr unsigned kScsiCdromMajor = 11;

// The AddressSanitizer runtime this process runs with, or empty.
std::string sanitizerRuntime() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t path = line.find('/');
    if (path != std::string::npos && line.find("/libasan.so", path) != std::string::npos) {
      return line.substr(path);
    }
  }
  return {};
}

}  // namespace

SimulatedDriveControl::SimulatedDriveControl(std::string servedPath)
    : servedPath_(std::move(servedPath)) {
  if (!dir_.isValid()) {
    throw std::runtime_error("no folder for the simulated drive");
  }
  struct stat existing {};
  if (!servedPath_.empty()) {
    if (::stat(servedPath_.c_str(), &existing) == 0) {
      problem_ = servedPath_ + " exists on this machine";
    }
  } else if (::mknod(devicePath().c_str(), S_IFBLK | 0660, makedev(kScsiCdromMajor, 0)) != 0) {
    problem_ = "cannot make the block node " + devicePath() + ": " + std::strerror(errno) +
               " (the drive tests run as root)";
  }
  set({});
}

SimulatedDriveControl::~SimulatedDriveControl() {
  if (!serving_) {
    return;
  }
  // Takes this drive's control file out of the list, leaving the others.
  const std::string control = controlPath();
  const char* serving = std::getenv("SONAVEL_DRIVE_SIMULATOR");
  std::string rest;
  std::istringstream list(serving != nullptr ? serving : "");
  for (std::string entry; std::getline(list, entry, ':');) {
    if (!entry.empty() && entry != control) {
      rest += (rest.empty() ? "" : ":") + entry;
    }
  }
  if (rest.empty()) {
    ::unsetenv("SONAVEL_DRIVE_SIMULATOR");
  } else {
    ::setenv("SONAVEL_DRIVE_SIMULATOR", rest.c_str(), 1);
  }
}

std::string SimulatedDriveControl::controlPath() const {
  return QFile::encodeName(dir_.filePath(QStringLiteral("control"))).toStdString();
}

std::string SimulatedDriveControl::devicePath() const {
  if (!servedPath_.empty()) {
    return servedPath_;
  }
  return QFile::encodeName(dir_.filePath(QStringLiteral("sr0"))).toStdString();
}

std::string SimulatedDriveControl::logPath() const {
  return QFile::encodeName(dir_.filePath(QStringLiteral("requests.log"))).toStdString();
}

void SimulatedDriveControl::set(const std::vector<std::string>& settings) {
  const std::string control =
      QFile::encodeName(dir_.filePath(QStringLiteral("control"))).toStdString();
  const std::string next = control + ".next";
  {
    std::ofstream file(next, std::ios::trunc);
    file << "device " << devicePath() << "\nlog " << logPath() << '\n';
    for (const std::string& line : settings) {
      file << line << '\n';
    }
    if (!file.flush()) {
      throw std::runtime_error("cannot write " + next);
    }
  }
  if (std::rename(next.c_str(), control.c_str()) != 0) {
    throw std::runtime_error("cannot replace " + control);
  }
}

std::vector<std::string> SimulatedDriveControl::requests() const {
  std::vector<std::string> lines;
  std::ifstream log(logPath());
  std::string line;
  while (std::getline(log, line)) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SimulatedDriveControl::requestsWith(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& line : requests()) {
    if (line.find(text) != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

std::vector<std::string> SimulatedDriveControl::environment(Sanitizers child) const {
  const std::string control =
      QFile::encodeName(dir_.filePath(QStringLiteral("control"))).toStdString();
  const std::string runtime =
      child == Sanitizers::kAsThisProcess ? sanitizerRuntime() : std::string();
  return {"SONAVEL_DRIVE_SIMULATOR=" + control,
          "LD_PRELOAD=" + (runtime.empty() ? std::string() : runtime + ':') +
              SONAVEL_DRIVE_SIMULATOR_LIBRARY};
}

void SimulatedDriveControl::serveThisProcess() {
  // Beside the drives already served: a machine with several drives.
  const char* serving = std::getenv("SONAVEL_DRIVE_SIMULATOR");
  const std::string list = serving != nullptr && *serving != '\0'
                               ? std::string(serving) + ':' + controlPath()
                               : controlPath();
  ::setenv("SONAVEL_DRIVE_SIMULATOR", list.c_str(), 1);
  serving_ = true;
}
