// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include "platform/process/desktop_player_control.h"

namespace fakes {

// The desktop's player as the main window tells it things: a word a call.
class RecordingDesktopPlayerControl : public DesktopPlayerControl {
 public:
  void discFound() override { heard.append("discFound"); }
  void playbackTicked() override { heard.append("playbackTicked"); }
  void programEnding() override { heard.append("programEnding"); }
  void namesChanged() override { heard.append("namesChanged"); }

  QStringList heard;
};

}  // namespace fakes
