// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/process_exit.h"

namespace fakes {

// Thrown in place of the process's end, so that the handler that ended the
// program does not go on, as it would not in the program.
struct ProcessEnded {
  int exitCode;
};

class RecordingProcessExit : public ProcessExit {
 public:
  void endProcess(int exitCode) override {
    ++ends;
    throw ProcessEnded{exitCode};
  }
  int ends = 0;
};

}  // namespace fakes
