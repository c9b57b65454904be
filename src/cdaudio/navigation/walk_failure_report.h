// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Tells stderr that a track walk gave up, once for each run of walks that give
// up: a device that never reaches a track is walked again on every tick of the
// playback monitor, and one line says all there is to say. A walk that reaches
// its target ends the run, so the next failure is told again.
class WalkFailureReport {
 public:
  // A walk to `target` gave up after `passes` passes.
  void walkGaveUp(int32_t target, int passes);
  // A walk reached its target.
  void walkArrived() { told_ = false; }

 private:
  bool told_ = false;
};
