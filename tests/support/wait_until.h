// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

namespace support {

// Runs the event loop until `done` or until `limit` has passed; true when
// `done`. For waits on a real device or sound server, whose timing is theirs.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace support
