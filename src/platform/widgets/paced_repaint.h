// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

class QWidget;

// Repaints a window that a handler keeps up to date while it holds the thread,
// leaving the handler at least as much time for its own work as the window
// takes to paint. A repaint paints the whole window and waits for the window
// system to take it, which costs far more than a step of a quick loop: a
// window repainted at every step of a disc image's scan makes the scan many
// times slower. Steps slower than a paint are each painted.
class PacedRepaint {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PacedRepaint(QWidget& window, std::function<Clock::time_point()> now = Clock::now);

  // Repaints the window, unless less time has passed since its last repaint
  // ended than that repaint took.
  void step();

 private:
  QWidget& window_;
  std::function<Clock::time_point()> now_;
  Clock::time_point paintEnded_;
  Clock::duration paintTook_{};
};
