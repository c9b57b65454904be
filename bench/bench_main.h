// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <exception>

// A benchmark's main(): runs its body, whose result is the exit status, and
// turns a failure it throws into one line on stderr and exit status 1.
template <typename Body>
int runBench(const char* name, Body body) {
  try {
    return body();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", name, failure.what());
    return 1;
  }
}
