#include "platform/progress_bar.h"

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
  display();
}

void ProgressBar::setMin(float min) {
  if (min > max_) {
    throw std::invalid_argument("progress bar minimum " + std::to_string(min) +
                                " above its maximum");
  }
  min_ = min;
  value_ = std::fmax(value_, min_);
  display();
}

void ProgressBar::setMax(float max) {
  if (max < min_) {
    throw std::invalid_argument("progress bar maximum " + std::to_string(max) +
                                " below its minimum");
  }
  max_ = max;
  value_ = std::fmin(value_, max_);
  display();
}

void ProgressBar::setValue(float value) {
  if (value < min_ || value > max_) {
    throw std::invalid_argument("progress bar value " + std::to_string(value) +
                                " outside its range");
  }
  value_ = value;
  display();
}

void ProgressBar::display() {
  QProgressBar::setRange(toBarUnits(min_), toBarUnits(max_));
  QProgressBar::setValue(toBarUnits(value_));
}
