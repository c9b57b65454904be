// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/volume_control.h"

namespace fakes {

// Counts the starts instead of starting a program.
class RecordingVolumeControl : public VolumeControl {
 public:
  bool start() override {
    ++starts;
    return startSucceeds;
  }
  int starts = 0;
  bool startSucceeds = true;
};

}  // namespace fakes
