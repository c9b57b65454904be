// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/accessible_progress_bar.h"

#include "platform/widgets/progress_bar.h"

AccessibleProgressBar::AccessibleProgressBar(ProgressBar* bar)
    : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

const ProgressBar& AccessibleProgressBar::bar() const {
  return *static_cast<const ProgressBar*>(widget());
}

void* AccessibleProgressBar::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ValueInterface) {
    return static_cast<QAccessibleValueInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QVariant AccessibleProgressBar::currentValue() const {
  return static_cast<double>(bar().Value());
}

QVariant AccessibleProgressBar::maximumValue() const {
  return static_cast<double>(bar().Max());
}

QVariant AccessibleProgressBar::minimumValue() const {
  return static_cast<double>(bar().Min());
}

QVariant AccessibleProgressBar::minimumStepSize() const {
  return (static_cast<double>(bar().Max()) - static_cast<double>(bar().Min())) / 100.0;
}
