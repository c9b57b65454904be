// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

class ProgressBar;

// A ProgressBar as a screen reader reads it: its name, and its value out of
// its range as the program set them (progress_bar.h).
class AccessibleProgressBar : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleProgressBar(ProgressBar* bar);

  void* interface_cast(QAccessible::InterfaceType type) override;

  QVariant currentValue() const override;
  // The program sets the value; a reader cannot.
  void setCurrentValue(const QVariant& /*value*/) override {}
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  // A hundredth of the range: a screen reader works out from it how many
  // digits of the value to say.
  QVariant minimumStepSize() const override;

 private:
  const ProgressBar& bar() const;
};
