// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/paced_repaint.h"

#include <QWidget>
#include <utility>

PacedRepaint::PacedRepaint(QWidget& window, std::function<Clock::time_point()> now)
    : window_(window), now_(std::move(now)), paintEnded_(now_()) {}

void PacedRepaint::step() {
  const Clock::time_point started = now_();
  if (started - paintEnded_ < paintTook_) {
    return;
  }
  window_.repaint();
  paintEnded_ = now_();
  paintTook_ = paintEnded_ - started;
}
