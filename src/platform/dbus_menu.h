#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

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

Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)
Q_DECLARE_METATYPE(DBusMenuItemPropertiesList)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);

// Publishes a PopupMenu over com.canonical.dbusmenu, so that a tray host that
// draws menus itself shows its lines. Item i of the menu is dbusmenu id i + 1
// (0 is the root). A host's click reaches the menu's click receiver after the
// call has been answered, as a click in the program's own menu would.
class DBusMenuExporter : public QObject {
  Q_OBJECT

 public:
  explicit DBusMenuExporter(PopupMenu& menu);

  // The layout below `parentId` as GetLayout gives it.
  DBusMenuLayoutItem layout(int parentId) const;
  QVariantMap itemProperties(int id) const;
  // A host's event on item `id`; only "clicked" does anything.
  void handleEvent(int id, const QString& eventId);
  uint revision() const { return revision_; }

 signals:
  void layoutChanged(uint revision);

 private:
  PopupMenu& menu_;
  uint revision_ = 1;
};

// The com.canonical.dbusmenu interface of the exporter's object.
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
  bool AboutToShow(int id);

 signals:
  // Every change is told as a new layout: the menu is small.
  void LayoutUpdated(uint revision, int parent);

 private:
  DBusMenuExporter& exporter_;
};
