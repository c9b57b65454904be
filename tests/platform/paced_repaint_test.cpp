// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/paced_repaint.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>
#include <chrono>
#include <vector>

#include "platform/widgets/show_on_screen.h"

using namespace std::chrono_literals;

namespace {

using Clock = PacedRepaint::Clock;

// A window that counts its paints, each of which moves the clock on by what
// the paint is said to cost.
class CountedWindow : public QWidget {
 public:
  CountedWindow(Clock::time_point& now, Clock::duration paintCost)
      : now_(now), paintCost_(paintCost) {}

  int paints = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      now_ += paintCost_;
    }
    return QWidget::event(event);
  }

 private:
  Clock::time_point& now_;
  Clock::duration paintCost_;
};

}  // namespace

// Steps of a loop, each taking `step` of the loop's own work, on a window that
// takes `paint` to paint: how many of the steps paint it.
TEST(PacedRepaintTest, LeavesTheLoopAsMuchTimeAsThePaintsTake) {
  struct Case {
    const char* what;
    Clock::duration step;
    Clock::duration paint;
    int steps;
    int paints;
  };
  const std::vector<Case> cases = {
      {"steps slower than a paint: each painted", 5ms, 1ms, 10, 10},
      {"steps as long as a paint: each painted", 1ms, 1ms, 10, 10},
      {"steps a tenth of a paint: every tenth", 100us, 1ms, 100, 10},
      {"steps a third of a paint: every third", 1ms, 3ms, 12, 4},
      {"a paint that costs nothing: every step", 1us, 0ms, 10, 10},
  };
  for (const Case& c : cases) {
    Clock::time_point now{};
    CountedWindow window(now, c.paint);
    window.resize(60, 20);
    ShowOnScreen(window, 5s);
    PacedRepaint repaint(window, [&now] { return now; });
    const int paintsBefore = window.paints;

    for (int step = 0; step < c.steps; ++step) {
      now += c.step;
      repaint.step();
    }

    EXPECT_EQ(window.paints - paintsBefore, c.paints) << c.what;
  }
}
