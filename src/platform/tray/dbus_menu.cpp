// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/dbus_menu.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QMetaObject>
#include <algorithm>

#include "platform/widgets/display_text.h"
#include "platform/widgets/popup_menu.h"

namespace {

const QString kUnknownIdError = QStringLiteral("com.canonical.dbusmenu.UnknownId");

QVariantMap only(const QVariantMap& properties, const QStringList& names) {
  if (names.isEmpty()) {
    return properties;
  }
  QVariantMap kept;
  for (const QString& name : names) {
    if (properties.contains(name)) {
      kept.insert(name, properties.value(name));
    }
  }
  return kept;
}

}  // namespace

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

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemPropertyNames& item) {
  argument.beginStructure();
  argument << item.id << item.names;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemPropertyNames& item) {
  argument.beginStructure();
  argument >> item.id >> item.names;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
  argument.beginStructure();
  argument << event.id << event.eventId << event.data << event.timestamp;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
  argument.beginStructure();
  argument >> event.id >> event.eventId >> event.data >> event.timestamp;
  argument.endStructure();
  return argument;
}

DBusMenuExporter::DBusMenuExporter(PopupMenu& menu) : menu_(menu) {
  qDBusRegisterMetaType<DBusMenuLayoutItem>();
  qDBusRegisterMetaType<DBusMenuItemProperties>();
  qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
  qDBusRegisterMetaType<DBusMenuItemPropertyNames>();
  qDBusRegisterMetaType<DBusMenuItemPropertyNamesList>();
  qDBusRegisterMetaType<DBusMenuEvent>();
  qDBusRegisterMetaType<DBusMenuEventList>();
  for (int id = 0; id <= menu_.count(); ++id) {
    told_.append(itemProperties(id));
  }
  menu_.setChangeReceiver([this] {
    if (!changesPending_) {
      changesPending_ = true;
      QMetaObject::invokeMethod(this, &DBusMenuExporter::tellChanges, Qt::QueuedConnection);
    }
  });
}

bool DBusMenuExporter::hasItem(int id) const {
  return id >= 0 && id <= menu_.count();
}

QVariantMap DBusMenuExporter::itemProperties(int id, const QStringList& propertyNames) const {
  if (id == 0) {
    return only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, propertyNames);
  }
  if (!hasItem(id)) {
    return {};
  }
  const int index = id - 1;
  if (menu_.isSeparator(index)) {
    return only({{QStringLiteral("type"), QStringLiteral("separator")}}, propertyNames);
  }
  const QString label = HostMenuItemText(menu_.caption(index), menu_.captionWidth());
  // libdbusmenu-gtk names a line to screen readers by its first label and keeps
  // that name; told as the description, the name follows the line. The label
  // doubles "_", which would otherwise mark a mnemonic.
  return only({{QStringLiteral("label"), label},
               {QStringLiteral("accessible-desc"),
                QString(label).replace(QStringLiteral("__"), QStringLiteral("_"))}},
              propertyNames);
}

std::optional<DBusMenuLayoutItem> DBusMenuExporter::layout(int parentId, int depth,
                                                           const QStringList& propertyNames) const {
  if (!hasItem(parentId)) {
    return std::nullopt;
  }
  DBusMenuLayoutItem item{parentId, itemProperties(parentId, propertyNames), {}};
  if (parentId == 0 && depth != 0) {
    for (int id = 1; id <= menu_.count(); ++id) {
      item.children.append({id, itemProperties(id, propertyNames), {}});
    }
  }
  return item;
}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId) {
  if (!hasItem(id)) {
    return false;
  }
  const int index = id - 1;
  if (eventId != QStringLiteral("clicked") || id == 0 || menu_.isSeparator(index)) {
    return true;
  }
  // The host waits for the answer: the command, which may end the program,
  // runs once the call has returned.
  QMetaObject::invokeMethod(
      this, [this, index] { menu_.click(index); }, Qt::QueuedConnection);
  return true;
}

void DBusMenuExporter::tellChanges() {
  changesPending_ = false;
  // Items the host already has are told by their properties, also when the
  // layout changes: a host built on libdbusmenu-glib keeps the properties of
  // the items it has when it fetches the new layout.
  const qsizetype itemsTold = told_.size() - 1;
  DBusMenuItemPropertiesList updated;
  DBusMenuItemPropertyNamesList removed;
  for (int id = 1; id <= std::min<qsizetype>(itemsTold, menu_.count()); ++id) {
    const QVariantMap now = itemProperties(id);
    QVariantMap& before = told_[id];
    if (now == before) {
      continue;
    }
    updated.append({id, now});
    QStringList gone;
    for (auto property = before.cbegin(); property != before.cend(); ++property) {
      if (!now.contains(property.key())) {
        gone.append(property.key());
      }
    }
    if (!gone.isEmpty()) {
      removed.append({id, gone});
    }
    before = now;
  }
  if (!updated.isEmpty()) {
    emit itemsChanged(updated, removed);
  }
  if (itemsTold != menu_.count()) {
    told_.resize(1);
    for (int id = 1; id <= menu_.count(); ++id) {
      told_.append(itemProperties(id));
    }
    ++revision_;
    emit layoutChanged(revision_);
  }
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter& exporter)
    : QDBusAbstractAdaptor(&exporter), exporter_(exporter) {
  setAutoRelaySignals(false);
  connect(&exporter_, &DBusMenuExporter::layoutChanged, this,
          [this](uint revision) { emit LayoutUpdated(revision, 0); });
  connect(&exporter_, &DBusMenuExporter::itemsChanged, this,
          &DBusMenuAdaptor::ItemsPropertiesUpdated);
}

void DBusMenuAdaptor::replyUnknownId(int id) {
  if (exporter_.calledFromDBus()) {
    exporter_.sendErrorReply(kUnknownIdError,
                             QStringLiteral("The menu has no item with the id %1").arg(id));
  }
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout) {
  const std::optional<DBusMenuLayoutItem> found =
      exporter_.layout(parentId, recursionDepth, propertyNames);
  if (!found) {
    replyUnknownId(parentId);
    return 0;
  }
  layout = *found;
  return exporter_.revision();
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                               const QStringList& propertyNames) {
  DBusMenuItemPropertiesList result;
  for (const int id : ids) {
    if (exporter_.hasItem(id)) {
      result.append({id, exporter_.itemProperties(id, propertyNames)});
    }
  }
  return result;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
  const QVariantMap properties = exporter_.itemProperties(id, {name});
  if (!exporter_.hasItem(id)) {
    replyUnknownId(id);
    return {};
  }
  if (!properties.contains(name)) {
    if (exporter_.calledFromDBus()) {
      exporter_.sendErrorReply(QDBusError::InvalidArgs,
                               QStringLiteral("Item %1 has no property %2").arg(id).arg(name));
    }
    return {};
  }
  return QDBusVariant(properties.value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                            uint /*timestamp*/) {
  if (!exporter_.handleEvent(id, eventId)) {
    replyUnknownId(id);
  }
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
  QList<int> notFound;
  for (const DBusMenuEvent& event : events) {
    if (!exporter_.handleEvent(event.id, event.eventId)) {
      notFound.append(event.id);
    }
  }
  // Only when no event had an item is the call itself an error.
  if (!events.isEmpty() && notFound.size() == events.size()) {
    replyUnknownId(notFound.constFirst());
  }
  return notFound;
}

bool DBusMenuAdaptor::AboutToShow(int id) {
  if (!exporter_.hasItem(id)) {
    replyUnknownId(id);
  }
  // Every change is told when it is made: the host never needs to fetch again.
  return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  for (const int id : ids) {
    if (!exporter_.hasItem(id)) {
      idErrors.append(id);
    }
  }
  return {};
}
