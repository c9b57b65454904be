// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/accessible_interfaces.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include "platform/accessibility/accessible_application.h"
#include "platform/accessibility/accessible_line_edit.h"
#include "platform/accessibility/accessible_progress_bar.h"
#include "platform/widgets/progress_bar.h"

namespace {

constexpr const char* kRoleProperty = "sonavelAccessibleRole";

// Asked for each class of the object, the most derived first; answering for
// the first one settles it.
QAccessibleInterface* ProgramInterface(const QString& /*className*/, QObject* object) {
  if (object != nullptr && object == qApp) {
    return new AccessibleApplication;
  }
  if (object == nullptr || !object->isWidgetType()) {
    return nullptr;
  }
  auto* widget = static_cast<QWidget*>(object);
  const QVariant role = widget->property(kRoleProperty);
  if (role.isValid()) {
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
  }
  if (auto* bar = dynamic_cast<ProgressBar*>(widget)) {
    return new AccessibleProgressBar(bar);
  }
  // A spin box reads its own text box as part of itself, and Qt gives that box no interface.
  auto* box = qobject_cast<QLineEdit*>(widget);
  if (box != nullptr && box->objectName() != QStringLiteral("qt_spinbox_lineedit")) {
    return new AccessibleLineEdit(box);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  // Qt keeps a factory once, however often it is installed.
  QAccessible::installFactory(&ProgramInterface);
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
  widget.setProperty(kRoleProperty, static_cast<int>(role));
}
