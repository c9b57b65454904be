// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace fakes {

// What a screen reader is told about a widget: its role and its name.
inline QAccessible::Role AccessibleRole(QObject& object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&object);
  return face == nullptr ? QAccessible::NoRole : face->role();
}

inline QString AccessibleName(QObject& object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&object);
  return face == nullptr ? QString() : face->text(QAccessible::Name);
}

// Every element under the window, the window included, that a screen reader
// would find without a name, as "role index path". Plain holders of other
// controls (a widget's client area) say nothing of their own and are passed over.
inline QStringList UnnamedElements(QWidget& window) {
  QStringList unnamed;
  std::function<void(QAccessibleInterface*, const QString&)> visit = [&](QAccessibleInterface* face,
                                                                         const QString& path) {
    if (face->role() != QAccessible::Client && face->role() != QAccessible::Separator &&
        face->text(QAccessible::Name).trimmed().isEmpty()) {
      unnamed << QStringLiteral("role %1 at %2").arg(face->role()).arg(path);
    }
    for (int i = 0; i < face->childCount(); ++i) {
      if (QAccessibleInterface* child = face->child(i)) {
        visit(child, path + QLatin1Char('/') + QString::number(i));
      }
    }
  };
  visit(QAccessible::queryAccessibleInterface(&window), QStringLiteral("window"));
  return unnamed;
}

}  // namespace fakes
