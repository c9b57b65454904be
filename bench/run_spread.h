// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

#include "median.h"

// One line of a benchmark's runs, `what` padded to `width`: their median, then
// the least and the most in brackets.
inline void printRunSpread(int width, const char* what, const std::vector<double>& runs) {
  std::printf("  %-*s %8.1f  (%.1f .. %.1f)\n", width, what, median(runs),
              *std::min_element(runs.begin(), runs.end()),
              *std::max_element(runs.begin(), runs.end()));
}
