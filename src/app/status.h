// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

#include "platform/process/application_info.h"
#include "platform/widgets/progress_bar.h"
#include "windows/corner_window_frame.h"

// The progress window of the disc scan: the version text and a bar counting
// the tracks as they are measured, in the lower-right corner, on top. It lives
// only while a scan runs.
class status : public CornerWindowFrame {
 public:
  // Loads the window: builds its controls and runs Form_Load.
  status(const ScreenMetrics& screen, const ApplicationInfo& application);

  void Form_Load();

  // Loads the fonts of the window's text ahead of its showing, so that its
  // first paint is quick.
  static void PreloadFonts(const ApplicationInfo& application);

  QLabel Label1;
  ProgressBar ProgressBar1;
  QLabel Image1;

 private:
  const ApplicationInfo application_;
};
