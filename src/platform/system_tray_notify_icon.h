#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <utility>

#include "platform/notify_icon.h"

// NotifyIcon over QSystemTrayIcon, which speaks both the StatusNotifierItem and
// the XEmbed tray protocols. Activations become mouse message numbers; no
// context menu is ever set, the program pops up its own.
class SystemTrayNotifyIcon : public QObject, public NotifyIcon {
  Q_OBJECT

 public:
  SystemTrayNotifyIcon();
  ~SystemTrayNotifyIcon() override;

  uint32_t registerIcon(const QIcon& icon) override;
  void setReceiver(uint32_t windowHandle, MessageReceiver receiver) override;
  bool Add(const TrayIconData& data) override;
  bool Delete(const TrayIconData& data) override;

 private:
  using IconKey = std::pair<uint32_t, uint32_t>;  // hWnd, uID

  void deliver(uint32_t windowHandle, QSystemTrayIcon::ActivationReason reason);

  std::map<uint32_t, QIcon> icons_;
  uint32_t nextIconHandle_ = 1;
  std::map<uint32_t, MessageReceiver> receivers_;
  std::map<IconKey, std::unique_ptr<QSystemTrayIcon>> trayIcons_;
};
