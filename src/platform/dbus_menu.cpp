#include "platform/dbus_menu.h"

#include <QDBusMetaType>
#include <QMetaObject>

#include "platform/popup_menu.h"

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
  argument.beginStructure();
  argument << item.id << item.properties;
  argument.beginArray(qMetaTypeId<QDBusVariant>());
  for (const DBusMenuLayoutItem& child : item.children) {
    argument << QDBusVariant(QVariant::fromValue(child));
  }
  argument.endArray();
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
  argument.beginStructure();
  argument >> item.id >> item.properties;
  argument.beginArray();
  item.children.clear();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
  }
  argument.endArray();
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item) {
  argument.beginStructure();
  argument << item.id << item.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item) {
  argument.beginStructure();
  argument >> item.id >> item.properties;
  argument.endStructure();
  return argument;
}

DBusMenuExporter::DBusMenuExporter(PopupMenu& menu) : menu_(menu) {
  qDBusRegisterMetaType<DBusMenuLayoutItem>();
  qDBusRegisterMetaType<DBusMenuItemProperties>();
  qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
  menu_.setChangeReceiver([this] {
    ++revision_;
    emit layoutChanged(revision_);
  });
}

QVariantMap DBusMenuExporter::itemProperties(int id) const {
  if (id == 0) {
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
  }
  const int index = id - 1;
  if (index < 0 || index >= menu_.count()) {
    return {};
  }
  if (menu_.isSeparator(index)) {
    return {{QStringLiteral("type"), QStringLiteral("separator")}};
  }
  // The host draws the text as a label: an underscore would mark a mnemonic.
  QString label = menu_.caption(index);
  label.replace(QLatin1Char('_'), QStringLiteral("__"));
  return {{QStringLiteral("label"), label}};
}

DBusMenuLayoutItem DBusMenuExporter::layout(int parentId) const {
  DBusMenuLayoutItem item{parentId, itemProperties(parentId), {}};
  if (parentId == 0) {
    for (int index = 0; index < menu_.count(); ++index) {
      item.children.append({index + 1, itemProperties(index + 1), {}});
    }
  }
  return item;
}

void DBusMenuExporter::handleEvent(int id, const QString& eventId) {
  const int index = id - 1;
  if (eventId != QStringLiteral("clicked") || index < 0 || index >= menu_.count() ||
      menu_.isSeparator(index)) {
    return;
  }
  // The host waits for the answer: the command, which may end the program,
  // runs once the call has returned.
  QMetaObject::invokeMethod(
      this, [this, index] { menu_.click(index); }, Qt::QueuedConnection);
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter& exporter)
    : QDBusAbstractAdaptor(&exporter), exporter_(exporter) {
  connect(&exporter_, &DBusMenuExporter::layoutChanged, this,
          [this](uint revision) { emit LayoutUpdated(revision, 0); });
}

uint DBusMenuAdaptor::GetLayout(int parentId, int /*recursionDepth*/,
                                const QStringList& /*propertyNames*/, DBusMenuLayoutItem& layout) {
  layout = exporter_.layout(parentId);
  return exporter_.revision();
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(
    const QList<int>& ids, const QStringList& /*propertyNames*/) {
  DBusMenuItemPropertiesList result;
  for (const int id : ids) {
    result.append({id, exporter_.itemProperties(id)});
  }
  return result;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
  return QDBusVariant(exporter_.itemProperties(id).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                            uint /*timestamp*/) {
  exporter_.handleEvent(id, eventId);
}

bool DBusMenuAdaptor::AboutToShow(int /*id*/) {
  return false;
}
