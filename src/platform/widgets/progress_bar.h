// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProgressBar>

// A progress bar driven by single-precision Min, Max and Value. A Value outside
// Min..Max, or a Max below Min, is refused with std::invalid_argument and leaves
// the bar as it was.
//
// It draws these values itself and tells a screen reader of a new value only
// while its window is the active one: a QProgressBar tells it of every change,
// and a screen reader then reads the bar out every few seconds wherever the
// user is in the program.
class ProgressBar : public QProgressBar {
 public:
  explicit ProgressBar(QWidget* parent);

  float Min() const { return min_; }
  float Max() const { return max_; }
  float Value() const { return value_; }
  void setMin(float min);
  void setMax(float max);
  void setValue(float value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void display(float shownValue);

  float min_ = 0;
  float max_ = 100;
  float value_ = 0;
};
