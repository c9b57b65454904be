// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class PopupMenu;

// One item of the menu layout as dbusmenu sends it: (ia{sv}av).
struct DBusMenuLayoutItem {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayoutItem> children;
};

// One item's properties as dbusmenu sends them: (ia{sv}).
struct DBusMenuItemProperties {
  int id = 0;
  QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// The names of properties an item no longer has: (ias).
struct DBusMenuItemPropertyNames {
  int id = 0;
  QStringList names;
};
using DBusMenuItemPropertyNamesList = QList<DBusMenuItemPropertyNames>;

// One event of an EventGroup call: (isvu).
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)
Q_DECLARE_METATYPE(DBusMenuItemPropertiesList)
Q_DECLARE_METATYPE(DBusMenuItemPropertyNames)
Q_DECLARE_METATYPE(DBusMenuItemPropertyNamesList)
Q_DECLARE_METATYPE(DBusMenuEvent)
Q_DECLARE_METATYPE(DBusMenuEventList)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemPropertyNames& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemPropertyNames& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

// Publishes a PopupMenu over com.canonical.dbusmenu, so that a tray host that
// draws menus itself shows its lines. Item i of the menu is dbusmenu id i + 1
// (0 is the root). A host's click reaches the menu's click receiver after the
// call has been answered, as a click in the program's own menu would.
//
// Changes are told once the handler that made them has returned: a scan that
// writes the whole menu is one new layout, and captions rewritten on items
// the host already has are told as their new properties only.
//
// Qt gives the context of a call to an adaptor's object, so the exporter is
// the QDBusContext through which the adaptor answers with an error.
class DBusMenuExporter : public QObject, public QDBusContext {
  Q_OBJECT

 public:
  explicit DBusMenuExporter(PopupMenu& menu);

  bool hasItem(int id) const;
  // The layout below `parentId`, `depth` levels deep (-1: all), with only the
  // properties named (none named: all); nothing for an id the menu lacks.
  std::optional<DBusMenuLayoutItem> layout(int parentId, int depth = -1,
                                           const QStringList& propertyNames = {}) const;
  // The properties of item `id`, only those named if any are; empty for an
  // id the menu lacks.
  QVariantMap itemProperties(int id, const QStringList& propertyNames = {}) const;
  // A host's event on item `id`; only "clicked" does anything. False when the
  // menu has no such item.
  bool handleEvent(int id, const QString& eventId);
  uint revision() const { return revision_; }

 signals:
  void layoutChanged(uint revision);
  void itemsChanged(const DBusMenuItemPropertiesList& updated,
                    const DBusMenuItemPropertyNamesList& removed);

 private:
  // Tells what changed since the host was last told.
  void tellChanges();

  PopupMenu& menu_;
  uint revision_ = 1;
  bool changesPending_ = false;
  // Every item's properties as the host was last told them, by id.
  QList<QVariantMap> told_;
};

// The com.canonical.dbusmenu interface of the exporter's object, version 3 as
// libdbusmenu-glib's hosts use it: they send EventGroup and AboutToShowGroup.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ textDirection)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

 public:
  explicit DBusMenuAdaptor(DBusMenuExporter& exporter);

  uint version() const { return 3; }
  QString textDirection() const { return QStringLiteral("ltr"); }
  QString status() const { return QStringLiteral("normal"); }
  QStringList iconThemePath() const { return {}; }

 public slots:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 DBusMenuLayoutItem& layout);
  DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                const QStringList& propertyNames);
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
  // Returns the ids of the events whose item the menu lacks.
  QList<int> EventGroup(const DBusMenuEventList& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 signals:
  void LayoutUpdated(uint revision, int parent);
  void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList& updatedProps,
                              const DBusMenuItemPropertyNamesList& removedProps);

 private:
  // Answers the call in progress with an error for an id the menu lacks.
  void replyUnknownId(int id);

  DBusMenuExporter& exporter_;
};
