#pragma once

#include <stdexcept>
#include <string>

// A failed read or command of the CD audio device. Callers that ignore device
// failures catch it per step; everywhere else it ends the handler.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(const std::string& what) : std::runtime_error(what) {}
};
