// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

// A failed read or command of the CD audio device. Callers that ignore device
// failures do so one step at a time, through IgnoringFailure() below;
// everywhere else it ends the handler.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(const std::string& what) : std::runtime_error(what) {}
};

// Runs `step`, one step whose failure the caller ignores, and swallows the
// `Failure` it throws and nothing else: any other exception passes on, to end
// the handler. `Failure` is DeviceError unless a caller names a wider class,
// as the panel's refresh and the desktop's player do, which go on past a step
// that fails for any reason (a track number or a time beyond its range too).
// A step that gives a value gives it as an optional, empty when the step
// failed, so that the caller states its fallback with value_or(); a step that
// gives nothing tells whether it ran to its end.
template <typename Failure = DeviceError, typename Step>
auto IgnoringFailure(Step&& step) {
  using Result = std::invoke_result_t<Step&>;
  if constexpr (std::is_void_v<Result>) {
    try {
      step();
      return true;
    } catch (const Failure&) {
      return false;
    }
  } else {
    try {
      return std::optional<Result>(step());
    } catch (const Failure&) {
      return std::optional<Result>();
    }
  }
}
