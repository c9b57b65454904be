// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/system_tray_notify_icon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>

#include "common/log_categories.h"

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

QSystemTrayIcon::ActivationReason reasonFor(StatusNotifierItem::Activation activation) {
  switch (activation) {
    case StatusNotifierItem::Activation::Primary:
      return QSystemTrayIcon::Trigger;
    case StatusNotifierItem::Activation::Secondary:
      return QSystemTrayIcon::MiddleClick;
    case StatusNotifierItem::Activation::Context:
      return QSystemTrayIcon::Context;
  }
  return QSystemTrayIcon::Unknown;
}

QString joinedTip(const QString& title, const QString& text) {
  return text.isEmpty() ? title : title + QLatin1Char('\n') + text;
}

}  // namespace

SystemTrayNotifyIcon::SystemTrayNotifyIcon(QDBusConnection bus) : bus_(std::move(bus)) {
  trayWatch_.setInterval(kTrayWatchIntervalMs);
  connect(&trayWatch_, &QTimer::timeout, this, &SystemTrayNotifyIcon::watchForTray);
  // A watcher that restarts (the desktop's shell, say) has forgotten our item.
  watcherRestarts_.setConnection(bus_);
  watcherRestarts_.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
  watcherRestarts_.addWatchedService(QString::fromLatin1(StatusNotifierItem::kWatcherService));
  connect(&watcherRestarts_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    for (auto& [key, added] : added_) {
      if (added.statusNotifierItem) {
        added.statusNotifierItem->registerWithWatcher();
      }
    }
  });
}

SystemTrayNotifyIcon::~SystemTrayNotifyIcon() = default;

uint32_t SystemTrayNotifyIcon::registerIcon(const QIcon& icon) {
  const uint32_t handle = nextIconHandle_++;
  icons_[handle] = icon;
  return handle;
}

void SystemTrayNotifyIcon::setReceiver(uint32_t windowHandle, MessageReceiver receiver) {
  receivers_[windowHandle] = std::move(receiver);
}

bool SystemTrayNotifyIcon::Add(const NotifyIconRecord& data) {
  if (data.cbSize != NotifyIconRecord::kRecordSize) {
    return false;
  }
  const IconKey key{data.hWnd, data.uID};
  if (added_.count(key) != 0) {
    return false;
  }
  AddedIcon& added = added_[key];
  added.windowHandle = data.hWnd;
  added.sendsMessages = (data.uFlags & NotifyIconRecord::kMessageFlag) != 0;
  if ((data.uFlags & NotifyIconRecord::kIconFlag) != 0) {
    const auto icon = icons_.find(data.hIcon);
    if (icon != icons_.end()) {
      added.icon = icon->second;
    }
  }
  if ((data.uFlags & NotifyIconRecord::kTipFlag) != 0) {
    added.tipTitle = data.tipText();
  }
  if (showInTray(key)) {
    return true;
  }
  waitForTray();
  return false;
}

void SystemTrayNotifyIcon::waitForTray() {
  if (!toldNoTray_) {
    toldNoTray_ = true;
    const auto pid = static_cast<long long>(QCoreApplication::applicationPid());
    // Without a display no tray that starts later can show the icon either.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
      qCWarning(sonavelTray,
                "sonavel: no display, so the icon cannot be shown; the program can be ended "
                "with: kill %lld",
                pid);
    } else {
      qCWarning(sonavelTray,
                "sonavel: no notification area (system tray) is running, so the icon is not "
                "shown; it will appear when one starts. Until then the program can be ended "
                "with: kill %lld",
                pid);
    }
  }
  trayWatch_.start();
}

bool SystemTrayNotifyIcon::showInTray(const IconKey& key) {
  AddedIcon& added = added_.at(key);
  if (!bus_.isConnected()) {
    return showOnXEmbedTray(added);
  }
  added.askingHost = true;
  StatusNotifierItem::askForHost(bus_, *this,
                                 [this, key](bool hostThere) { hostAnswered(key, hostThere); });
  return true;
}

void SystemTrayNotifyIcon::hostAnswered(const IconKey& key, bool hostThere) {
  const auto found = added_.find(key);
  if (found == added_.end() || !found->second.askingHost) {
    return;  // deleted meanwhile
  }
  AddedIcon& added = found->second;
  added.askingHost = false;
  if ((hostThere && showOnStatusNotifierHost(added)) || showOnXEmbedTray(added)) {
    return;
  }
  waitForTray();
}

bool SystemTrayNotifyIcon::showOnStatusNotifierHost(AddedIcon& added) {
  const uint32_t windowHandle = added.windowHandle;
  const bool sendsMessages = added.sendsMessages;
  auto item = std::make_unique<StatusNotifierItem>(
      bus_, added.icon, hostMenu_,
      [this, windowHandle, sendsMessages](StatusNotifierItem::Activation activation) {
        if (sendsMessages) {
          deliver(windowHandle, reasonFor(activation));
        }
      });
  item->setToolTip(added.tipTitle, added.tipText);
  if (!item->publish()) {
    return false;
  }
  added.statusNotifierItem = std::move(item);
  return true;
}

bool SystemTrayNotifyIcon::showOnXEmbedTray(AddedIcon& added) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    return false;
  }
  const uint32_t windowHandle = added.windowHandle;
  auto trayIcon = std::make_unique<QSystemTrayIcon>(added.icon);
  trayIcon->setToolTip(joinedTip(added.tipTitle, added.tipText));
  if (added.sendsMessages) {
    connect(trayIcon.get(), &QSystemTrayIcon::activated, this,
            [this, windowHandle](QSystemTrayIcon::ActivationReason reason) {
              deliver(windowHandle, reason);
            });
    QSystemTrayIcon* shown = trayIcon.get();
    added.xembedPresses = std::make_unique<XEmbedIconPresses>(
        [shown] { return shown->geometry(); },
        [this, windowHandle](QSystemTrayIcon::ActivationReason reason) {
          deliver(windowHandle, reason);
        });
  }
  trayIcon->show();
  added.xembedIcon = std::move(trayIcon);
  return true;
}

void SystemTrayNotifyIcon::watchForTray() {
  bool waiting = false;
  for (auto& [key, added] : added_) {
    if (added.statusNotifierItem || added.xembedIcon) {
      continue;
    }
    // An icon whose question is out is waiting for its answer, which decides.
    if (added.askingHost || !showInTray(key)) {
      waiting = true;
    }
  }
  if (!waiting) {
    trayWatch_.stop();
  }
}

bool SystemTrayNotifyIcon::Delete(const NotifyIconRecord& data) {
  const auto found = added_.find({data.hWnd, data.uID});
  if (found == added_.end()) {
    return false;
  }
  if (found->second.xembedIcon) {
    found->second.xembedIcon->hide();
  }
  // The D-Bus item is not unregistered: the bus drops it with the process.
  added_.erase(found);
  if (added_.empty()) {
    trayWatch_.stop();
  }
  return true;
}

void SystemTrayNotifyIcon::setToolTip(const NotifyIconRecord& data, const QString& title,
                                      const QString& text) {
  const auto found = added_.find({data.hWnd, data.uID});
  if (found == added_.end()) {
    return;
  }
  AddedIcon& added = found->second;
  added.tipTitle = title;
  added.tipText = text;
  if (added.statusNotifierItem) {
    added.statusNotifierItem->setToolTip(title, text);
  }
  if (added.xembedIcon) {
    added.xembedIcon->setToolTip(joinedTip(title, text));
  }
}

void SystemTrayNotifyIcon::deliver(uint32_t windowHandle,
                                   QSystemTrayIcon::ActivationReason reason) {
  const int32_t number = messageNumberFor(reason);
  const auto receiver = receivers_.find(windowHandle);
  if (number != 0 && receiver != receivers_.end() && receiver->second) {
    receiver->second(number);
  }
}
