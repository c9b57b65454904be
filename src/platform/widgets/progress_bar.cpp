// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/progress_bar.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

int toBarUnits(float value) {
  constexpr float kLimit = 2.0e9F;
  return static_cast<int>(std::lround(std::fmax(-kLimit, std::fmin(kLimit, value))));
}

}  // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
}

void ProgressBar::setMin(float min) {
  if (min > max_) {
    throw std::invalid_argument("progress bar minimum " + std::to_string(min) +
                                " above its maximum");
  }
  const float shown = value_;
  min_ = min;
  value_ = std::fmax(value_, min_);
  display(shown);
}

void ProgressBar::setMax(float max) {
  if (max < min_) {
    throw std::invalid_argument("progress bar maximum " + std::to_string(max) +
                                " below its minimum");
  }
  const float shown = value_;
  max_ = max;
  value_ = std::fmin(value_, max_);
  display(shown);
}

void ProgressBar::setValue(float value) {
  if (value < min_ || value > max_) {
    throw std::invalid_argument("progress bar value " + std::to_string(value) +
                                " outside its range");
  }
  const float shown = value_;
  value_ = value;
  display(shown);
}

void ProgressBar::display(float shownValue) {
  update();
  if (toBarUnits(value_) != toBarUnits(shownValue) && isVisible() && isActiveWindow()) {
    QAccessibleValueChangeEvent event(this, static_cast<double>(value_));
    QAccessible::updateAccessibility(&event);
  }
}

void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
  // QProgressBar's own range and value are never set: setting them would
  // tell a screen reader of every change.
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  option.minimum = toBarUnits(min_);
  option.maximum = toBarUnits(max_);
  option.progress = toBarUnits(value_);
  QPainter painter(this);
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}
