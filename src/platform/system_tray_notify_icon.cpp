#include "platform/system_tray_notify_icon.h"

namespace {

int32_t messageNumberFor(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return NotifyIcon::kLeftButtonDown;
    case QSystemTrayIcon::DoubleClick:
      return NotifyIcon::kLeftButtonDoubleClick;
    case QSystemTrayIcon::Context:
      return NotifyIcon::kRightButtonDown;
    case QSystemTrayIcon::MiddleClick:
      return NotifyIcon::kMiddleButtonDown;
    case QSystemTrayIcon::Unknown:
      break;
  }
  return 0;
}

}  // namespace

SystemTrayNotifyIcon::SystemTrayNotifyIcon() = default;
SystemTrayNotifyIcon::~SystemTrayNotifyIcon() = default;

uint32_t SystemTrayNotifyIcon::registerIcon(const QIcon& icon) {
  const uint32_t handle = nextIconHandle_++;
  icons_[handle] = icon;
  return handle;
}

void SystemTrayNotifyIcon::setReceiver(uint32_t windowHandle, MessageReceiver receiver) {
  receivers_[windowHandle] = std::move(receiver);
}

bool SystemTrayNotifyIcon::Add(const TrayIconData& data) {
  if (data.cbSize != TrayIconData::kRecordSize) {
    return false;
  }
  const IconKey key{data.hWnd, data.uID};
  if (trayIcons_.count(key) != 0) {
    return false;
  }
  auto trayIcon = std::make_unique<QSystemTrayIcon>();
  if ((data.uFlags & TrayIconData::kIconFlag) != 0) {
    const auto icon = icons_.find(data.hIcon);
    if (icon != icons_.end()) {
      trayIcon->setIcon(icon->second);
    }
  }
  if ((data.uFlags & TrayIconData::kTipFlag) != 0) {
    trayIcon->setToolTip(data.tipText());
  }
  if ((data.uFlags & TrayIconData::kMessageFlag) != 0) {
    const uint32_t windowHandle = data.hWnd;
    connect(trayIcon.get(), &QSystemTrayIcon::activated, this,
            [this, windowHandle](QSystemTrayIcon::ActivationReason reason) {
              deliver(windowHandle, reason);
            });
  }
  // Without a tray host the icon still waits for one to appear; the answer
  // says whether one is there now.
  trayIcon->show();
  trayIcons_[key] = std::move(trayIcon);
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool SystemTrayNotifyIcon::Delete(const TrayIconData& data) {
  const auto found = trayIcons_.find({data.hWnd, data.uID});
  if (found == trayIcons_.end()) {
    return false;
  }
  found->second->hide();
  trayIcons_.erase(found);
  return true;
}

void SystemTrayNotifyIcon::deliver(uint32_t windowHandle,
                                   QSystemTrayIcon::ActivationReason reason) {
  const int32_t number = messageNumberFor(reason);
  const auto receiver = receivers_.find(windowHandle);
  if (number != 0 && receiver != receivers_.end() && receiver->second) {
    receiver->second(number);
  }
}
