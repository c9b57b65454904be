// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <memory>
#include <utility>

#include "platform/tray/notify_icon.h"
#include "platform/tray/status_notifier_item.h"
#include "platform/tray/xembed_icon_presses.h"

// NotifyIcon on the desktop's notification area. On a StatusNotifierItem host
// (a watcher with a host on the session bus) the icon is our own D-Bus item and
// the host draws the track menu; on an XEmbed tray it is a QSystemTrayIcon that
// never gets a context menu: the program pops up its own on a right press.
// The watcher is asked for its host without waiting, so a busy desktop shell
// never holds the program up; the icon goes to the tray once it has answered.
// With neither, the program says so once and the icon is added as soon as a
// tray appears. A watcher that goes and comes back (the desktop's shell
// restarting) is given the item again. Activations become mouse message
// numbers.
class SystemTrayNotifyIcon : public QObject, public NotifyIcon {
  Q_OBJECT

 public:
  static constexpr int kTrayWatchIntervalMs = 1000;

  explicit SystemTrayNotifyIcon(QDBusConnection bus = QDBusConnection::sessionBus());
  ~SystemTrayNotifyIcon() override;

  uint32_t registerIcon(const QIcon& icon) override;
  void setReceiver(uint32_t windowHandle, MessageReceiver receiver) override;
  // True when the icon is shown, or a StatusNotifierItem watcher has been
  // asked to take it; false when the record is refused or no tray is there
  // yet (the icon is added when one comes).
  bool Add(const NotifyIconRecord& data) override;
  bool Delete(const NotifyIconRecord& data) override;
  void setToolTip(const NotifyIconRecord& data, const QString& title, const QString& text) override;
  void setHostMenu(PopupMenu& menu) override { hostMenu_ = &menu; }

 private:
  using IconKey = std::pair<uint32_t, uint32_t>;  // hWnd, uID

  // An added icon: what it shows, and the tray object once a tray has taken it.
  struct AddedIcon {
    uint32_t windowHandle = 0;
    bool sendsMessages = false;
    QIcon icon;
    QString tipTitle;
    QString tipText;
    std::unique_ptr<StatusNotifierItem> statusNotifierItem;
    std::unique_ptr<QSystemTrayIcon> xembedIcon;
    std::unique_ptr<XEmbedIconPresses> xembedPresses;
    // The watcher has been asked for its host and has not answered yet.
    bool askingHost = false;
  };

  // Puts the icon into whichever tray is there: asks the watcher for its host
  // when a session bus is there (true; the answer decides), else tries an
  // XEmbed tray (false when there is none).
  bool showInTray(const IconKey& key);
  // The watcher's answer for the icon known by `key`, if it is still added.
  void hostAnswered(const IconKey& key, bool hostThere);
  // The StatusNotifierItem for an icon; false when the bus would not take it.
  bool showOnStatusNotifierHost(AddedIcon& added);
  // A QSystemTrayIcon on an XEmbed tray; false when there is none.
  bool showOnXEmbedTray(AddedIcon& added);
  // No tray took the icon: says so once, and looks again every second.
  void waitForTray();
  void watchForTray();
  void deliver(uint32_t windowHandle, QSystemTrayIcon::ActivationReason reason);

  std::map<uint32_t, QIcon> icons_;
  uint32_t nextIconHandle_ = 1;
  std::map<uint32_t, MessageReceiver> receivers_;
  std::map<IconKey, AddedIcon> added_;
  QDBusConnection bus_;
  PopupMenu* hostMenu_ = nullptr;
  QTimer trayWatch_;
  QDBusServiceWatcher watcherRestarts_;
  bool toldNoTray_ = false;
};
