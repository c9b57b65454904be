// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/accessible_window_activation.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

namespace {

// Qt's AT-SPI bridge names its connection to the accessibility bus so, and
// an element's object path is this prefix and the element's unique id: the
// event has to come from the connection and the path that the screen reader
// knows the element by.
const QString kBridgeConnectionName = QStringLiteral("a11y");
const QString kElementPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");

}  // namespace

void TellWindowActivation(QWidget& window, bool active) {
  if (!QAccessible::isActive()) {
    return;
  }
  QDBusConnection bus(kBridgeConnectionName);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&window);
  if (!bus.isConnected() || element == nullptr || !element->isValid()) {
    return;
  }
  // AT-SPI's event: kind, two details, the window's name, and the application.
  QDBusArgument application;
  application.beginStructure();
  application << bus.baseService() << QDBusObjectPath(kElementPathPrefix + QStringLiteral("root"));
  application.endStructure();
  QDBusMessage event = QDBusMessage::createSignal(
      kElementPathPrefix + QString::number(QAccessible::uniqueId(element)),
      QStringLiteral("org.a11y.atspi.Event.Window"),
      active ? QStringLiteral("Activate") : QStringLiteral("Deactivate"));
  event << QString() << 0 << 0
        << QVariant::fromValue(QDBusVariant(element->text(QAccessible::Name)))
        << QVariant::fromValue(application);
  bus.send(event);
}
