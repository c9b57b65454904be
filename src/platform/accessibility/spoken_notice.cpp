// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/spoken_notice.h"

#include "platform/accessibility/accessible_interfaces.h"

SpokenNotice::SpokenNotice(QWidget* parent, const QString& name) : QWidget(parent) {
  SetAccessibleRole(*this, QAccessible::Notification);
  setAccessibleName(name);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void SpokenNotice::say(const QString& text) {
  hide();
  setAccessibleName(text);
  show();
}
