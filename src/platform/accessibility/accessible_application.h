// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleObject>

// The program on the accessibility bus, as Qt's own application interface but
// for its pop-up menus: Qt leaves every pop-up out of the application's
// children, so a menu that hangs from no menu bar is a child the application
// does not know (a screen reader takes it for a dead object, and never says
// its name). Here a pop-up whose parent is the application is one of them.
class AccessibleApplication : public QAccessibleObject {
 public:
  AccessibleApplication();

  QWindow* window() const override { return nullptr; }
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;
  QAccessibleInterface* parent() const override { return nullptr; }
  QAccessibleInterface* child(int index) const override;
  QString text(QAccessible::Text t) const override;
  QAccessible::Role role() const override { return QAccessible::Application; }
  QAccessible::State state() const override { return {}; }
};
