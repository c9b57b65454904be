// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/output_controls.h"

#include <utility>

// Hands values between two threads through slots under one mutex. A new wish or request overwrites
// the one waiting, and taking it empties the slot, so the taker gets just the latest. The volume
// and name themselves stay readable after their wishes are taken.
double OutputControls::volume() const {
  const std::lock_guard lock(mutex_);
  return volume_;
}

void OutputControls::wantVolume(double volume) {
  const std::lock_guard lock(mutex_);
  volume_ = volume;
  // Marks the volume as unsent, which keeps heardVolume() from overwriting it until
  // takeWantedVolume() clears the mark.
  wantedVolume_ = volume;
}

void OutputControls::wantName(std::string name) {
  const std::lock_guard lock(mutex_);
  name_ = std::move(name);
  nameWanted_ = true;
}

OutputControls::Request OutputControls::takeRequest() {
  const std::lock_guard lock(mutex_);
  return std::exchange(request_, Request::None);
}

std::optional<double> OutputControls::takeWantedVolume() {
  const std::lock_guard lock(mutex_);
  return std::exchange(wantedVolume_, std::nullopt);
}

std::optional<std::string> OutputControls::takeWantedName() {
  const std::lock_guard lock(mutex_);
  if (!std::exchange(nameWanted_, false)) {
    return std::nullopt;
  }
  // Copied, not moved out, because name() still has to give it to a later stream.
  return name_;
}

std::string OutputControls::name() const {
  const std::lock_guard lock(mutex_);
  return name_;
}

void OutputControls::heardVolume(double volume) {
  const std::lock_guard lock(mutex_);
  // A volume asked for and not yet sent stands: the server's word is older.
  if (!wantedVolume_) {
    volume_ = volume;
  }
}

void OutputControls::requested(Request request) {
  const std::lock_guard lock(mutex_);
  request_ = request;
}
