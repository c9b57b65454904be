// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs a program to its end and collects what it wrote to stdout and stderr.
//
// posix_spawn rather than QProcess: Qt starts children in a way that
// ThreadSanitizer cannot follow, after which it misreads every lock the test
// takes.
struct ChildProcess {
  int exitCode = -1;  // -1 when it could not start or did not exit normally
  std::string output;
  std::string errors;

  // `environment` entries ("NAME=value") are put over this process's own; a
  // bare "NAME" takes NAME away.
  static ChildProcess run(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {});
};

namespace support {

// Starts `binary` with no arguments, `environment` over this process's own (a
// bare "NAME" takes NAME away), its stderr written to `errorsPath`; its pid, or
// -1. Spawned rather than forked: the child of a fork in a process with other
// threads may only make async-signal-safe calls before exec, and setting up an
// environment allocates; a lock another thread held at the fork would hang the
// child before the program ever ran.
pid_t StartProgram(const std::string& binary, const std::vector<std::string>& environment,
                   const std::string& errorsPath);

// Runs `work` in a forked child and gives the child's pid. The child ends at
// once afterwards, with status 0 when `work` returned true. The parent must
// hold no open SQLite connection to a file the child uses.
pid_t RunInChild(const std::function<bool()>& work);

// The exit status of a child that ended normally, or -1.
int WaitForExit(pid_t child);

// As WaitForExit, but a child still running after `limit` is killed and gives
// kStillRunning: a bound for work that might hang.
constexpr int kStillRunning = -2;
int WaitForExitWithin(pid_t child, std::chrono::milliseconds limit);

}  // namespace support
