// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QTimer>
#include <functional>

#include "windows/corner_window_frame.h"

// The no-disc notice: "No Audio Cd In Drive" in the lower-right corner, on top,
// with no way to dismiss it. The program ends through Shutdown at the first
// tick of Timer1, 5 s after the notice was loaded.
class nocd : public CornerWindowFrame, private QAccessible::ActivationObserver {
  Q_OBJECT

 public:
  static constexpr int kTimer1IntervalMs = 5000;

  // Loads the window: builds its controls, runs Form_Load and starts Timer1.
  nocd(const ScreenMetrics& screen, std::function<void()> shutdown);
  ~nocd() override;

  void Form_Load();
  void Timer1_Timer();

  QLabel Image1;
  QLabel Label1;
  QTimer Timer1;

 private:
  // The notice shows at start-up, before a screen reader's bus may be
  // connected; once it is, the screen reader is told that the notice shows.
  void accessibilityActiveChanged(bool active) override;

  std::function<void()> shutdown_;
};
