// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTemporaryDir>
#include <string>
#include <vector>

// A simulated CD-ROM drive (tests/drive_simulator/) for one test: its block
// node ("b 11 0", made with mknod, so as root), its control file and its
// request log, in a folder that lives as long as this. Given a path that does
// not exist instead (/dev/cdrom, where libcdio looks for the default drive),
// the drive serves that path with a faked node.
//
// A child program reaches the drive with environment(); a test program that
// links the simulator reaches it itself while serveThisProcess() is in force.
class SimulatedDriveControl {
 public:
  explicit SimulatedDriveControl(std::string servedPath = {});
  ~SimulatedDriveControl();
  SimulatedDriveControl(const SimulatedDriveControl&) = delete;
  SimulatedDriveControl& operator=(const SimulatedDriveControl&) = delete;

  // Empty when the drive is ready, else why not (no block node without root).
  const std::string& problem() const { return problem_; }
  std::string devicePath() const;
  std::string logPath() const;

  // Replaces the control file at once: the device and log lines, then these
  // settings lines (see drive_settings.h), e.g. {"disc /x/d.cue", "strict on"}.
  void set(const std::vector<std::string>& settings);
  // The lines of the request log so far.
  std::vector<std::string> requests() const;
  // The log's lines that contain `text`.
  std::vector<std::string> requestsWith(const std::string& text) const;

  // Whether a child program is built without sanitizers (a system program, a
  // release build) or with this test program's.
  enum class Sanitizers { kNone, kAsThisProcess };
  // SONAVEL_DRIVE_SIMULATOR and LD_PRELOAD for a child program. A program
  // built with AddressSanitizer needs the sanitizer's runtime first in
  // LD_PRELOAD; one without must not get it (it would report the program's
  // leaks).
  std::vector<std::string> environment(Sanitizers child) const;
  // Points this process's simulator at the drive until destroyed, beside
  // the drives it serves already.
  void serveThisProcess();

 private:
  std::string controlPath() const;

  QTemporaryDir dir_;
  std::string servedPath_;
  std::string problem_;
  bool serving_ = false;
};
