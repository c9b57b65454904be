// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

// This process's stream on the test sound server, as a mixer sees it, and
// pactl itself. Read through libpulse rather than pactl's JSON, which cannot
// carry names outside ASCII (it prints "(null)" for them).
namespace own_sink_input {

struct SinkInput {
  uint32_t index = 0;
  std::map<std::string, std::string> properties;
  double volume = 0;  // the loudest channel's, 0.0 to 1.0 for 0 to 100 %
};

ChildProcess Pactl(const std::vector<std::string>& arguments);

// The sink input of this process, if it has one; nothing as well when the
// server does not answer within a few seconds.
std::optional<SinkInput> Find();

// One of its properties as UTF-8 text; empty when it has none.
std::string Property(const SinkInput& input, const std::string& name);

}  // namespace own_sink_input
