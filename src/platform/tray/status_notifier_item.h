// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/tray/dbus_menu.h"

class PopupMenu;

// One picture of an icon as StatusNotifierItem sends it: (iiay), ARGB32 in
// network byte order.
struct StatusNotifierIconPixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
};
using StatusNotifierIconPixmaps = QList<StatusNotifierIconPixmap>;

// The tool tip: (sa(iiay)ss), icon name, icon pictures, title, text.
struct StatusNotifierToolTip {
  QString iconName;
  StatusNotifierIconPixmaps iconPixmaps;
  QString title;
  QString text;
};

Q_DECLARE_METATYPE(StatusNotifierIconPixmap)
Q_DECLARE_METATYPE(StatusNotifierIconPixmaps)
Q_DECLARE_METATYPE(StatusNotifierToolTip)

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

// A tray icon on a StatusNotifierItem host (KDE Plasma, GNOME's AppIndicator
// extension, ...), published on the session bus. The host draws the menu
// itself from the dbusmenu copy of the program's track menu. Every call from
// the host is answered before the program acts on it, so a host that waits
// for the answer never waits for a menu or a command.
class StatusNotifierItem : public QObject {
  Q_OBJECT

 public:
  enum class Activation { Primary, Secondary, Context };
  using ActivationReceiver = std::function<void(Activation)>;

  static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

  // An item on `bus`, the session bus.
  StatusNotifierItem(QDBusConnection bus, const QIcon& icon, PopupMenu* menu,
                     ActivationReceiver receiver);
  ~StatusNotifierItem() override;

  // Asks whether a watcher with a host is on `bus`, without waiting: `answer`
  // hears it from the event loop, unless `context` has gone by then. A watcher
  // that is not there, or does not answer in time, is a no.
  static void askForHost(const QDBusConnection& bus, QObject& context,
                         std::function<void(bool)> answer);
  // Publishes the item and registers it with the watcher; false when the
  // session bus would not take it.
  bool publish();
  // Registers the item again, with a watcher that has just (re)started.
  void registerWithWatcher();

  // The disc's title and the lines under it, as typed. The tool tip's text
  // carries them as markup, escaped, since the hosts built on GTK take it so;
  // its title stays empty, as xfce's host shows a title as plain text and
  // waybar's as markup. The item's Title, plain text on every host, tells the
  // same on one line: it stands in for the empty title, and LXQt's host shows
  // nothing else.
  void setToolTip(const QString& title, const QString& text);
  const StatusNotifierToolTip& toolTip() const { return toolTip_; }
  const QString& title() const { return title_; }
  const StatusNotifierIconPixmaps& iconPixmaps() const { return iconPixmaps_; }
  bool hasMenu() const { return menuExporter_ != nullptr; }

  void activate(Activation activation);

 signals:
  void toolTipChanged();
  void titleChanged();

 private:
  QDBusConnection bus_;
  QString serviceName_;
  StatusNotifierIconPixmaps iconPixmaps_;
  StatusNotifierToolTip toolTip_;
  QString title_;
  std::unique_ptr<DBusMenuExporter> menuExporter_;
  ActivationReceiver receiver_;
};

// The org.kde.StatusNotifierItem interface of the item's object.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconThemePath READ emptyText)
  Q_PROPERTY(QString IconName READ emptyText)
  Q_PROPERTY(StatusNotifierIconPixmaps IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ emptyText)
  Q_PROPERTY(StatusNotifierIconPixmaps OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ emptyText)
  Q_PROPERTY(StatusNotifierIconPixmaps AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ emptyText)
  Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)

 public:
  explicit StatusNotifierItemAdaptor(StatusNotifierItem& item);

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QStringLiteral("sonavel"); }
  QString title() const { return item_.title(); }
  QString status() const { return QStringLiteral("Active"); }
  int windowId() const { return 0; }
  QString emptyText() const { return {}; }
  StatusNotifierIconPixmaps iconPixmap() const { return item_.iconPixmaps(); }
  StatusNotifierIconPixmaps noPixmaps() const { return {}; }
  StatusNotifierToolTip toolTip() const { return item_.toolTip(); }
  bool itemIsMenu() const { return false; }
  QDBusObjectPath menu() const;

 public slots:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString& orientation);
  // A Wayland host's token for the window the next activation shows. The
  // program's windows go through XWayland, where the corner windows bypass the
  // window manager and need no token to show or to take the focus: the token
  // is taken, so that the host's call succeeds, and not used.
  void ProvideXdgActivationToken(const QString& token);

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierItem& item_;
};
