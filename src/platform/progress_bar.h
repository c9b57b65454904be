#pragma once

#include <QProgressBar>

// A progress bar driven by single-precision Min, Max and Value. A Value outside
// Min..Max, or a Max below Min, is refused with std::invalid_argument and leaves
// the bar as it was.
class ProgressBar : public QProgressBar {
 public:
  explicit ProgressBar(QWidget* parent);

  float Min() const { return min_; }
  float Max() const { return max_; }
  float Value() const { return value_; }
  void setMin(float min);
  void setMax(float max);
  void setValue(float value);

 private:
  void display();

  float min_ = 0;
  float max_ = 100;
  float value_ = 0;
};
