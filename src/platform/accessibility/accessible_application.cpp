// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/accessible_application.h"

#include <QGuiApplication>
#include <QObjectList>
#include <QWindow>

namespace {

// The objects of the top-level windows: every one but the desktop, and of the
// pop-ups those that hang from the application itself, not from a menu bar or
// another menu.
QObjectList TopLevelObjects() {
  QObjectList objects;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->type() == Qt::Desktop) {
      continue;
    }
    QAccessibleInterface* root = window->accessibleRoot();
    if (root == nullptr || root->object() == nullptr) {
      continue;
    }
    if (window->type() == Qt::Popup) {
      const QAccessibleInterface* parent = root->parent();
      if (parent != nullptr && parent->object() != qApp) {
        continue;
      }
    }
    objects.append(root->object());
  }
  return objects;
}

}  // namespace

AccessibleApplication::AccessibleApplication() : QAccessibleObject(qApp) {}

int AccessibleApplication::childCount() const {
  return static_cast<int>(TopLevelObjects().size());
}

int AccessibleApplication::indexOfChild(const QAccessibleInterface* child) const {
  return child == nullptr ? -1 : static_cast<int>(TopLevelObjects().indexOf(child->object()));
}

QAccessibleInterface* AccessibleApplication::focusChild() const {
  QWindow* window = QGuiApplication::focusWindow();
  return window == nullptr ? nullptr : window->accessibleRoot();
}

QAccessibleInterface* AccessibleApplication::child(int index) const {
  const QObjectList objects = TopLevelObjects();
  return index >= 0 && index < objects.size()
             ? QAccessible::queryAccessibleInterface(objects.at(index))
             : nullptr;
}

QString AccessibleApplication::text(QAccessible::Text t) const {
  switch (t) {
    case QAccessible::Name:
      return QGuiApplication::applicationName();
    case QAccessible::Description:
      return QGuiApplication::applicationFilePath();
    default:
      return {};
  }
}
