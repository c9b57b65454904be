// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ends the process at once, without unwinding or running any window's unload
// steps. Injected so that tests can observe the end without dying.
class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  // Does not return in the program; a test stand-in may throw instead.
  virtual void endProcess(int exitCode) = 0;
};

// The real end: flushes the standard streams and leaves with _exit.
class ImmediateProcessExit : public ProcessExit {
 public:
  [[noreturn]] void endProcess(int exitCode) override;
};
