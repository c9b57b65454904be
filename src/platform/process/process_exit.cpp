// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/process_exit.h"

#include <unistd.h>

#include <cstdio>

void ImmediateProcessExit::endProcess(int exitCode) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exitCode);
}
