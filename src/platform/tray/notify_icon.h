// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/tray/notify_icon_record.h"

class PopupMenu;

// The notification-area icon service. Icons are added and deleted with a
// NotifyIconRecord record and known by its hWnd and uID. Mouse events on an icon
// come back as mouse message numbers to the receiver registered for its hWnd.
class NotifyIcon {
 public:
  // Mouse message numbers delivered to receivers.
  static constexpr int32_t kLeftButtonDown = 513;
  static constexpr int32_t kLeftButtonDoubleClick = 515;
  static constexpr int32_t kRightButtonDown = 516;
  static constexpr int32_t kMiddleButtonDown = 519;

  using MessageReceiver = std::function<void(int32_t messageNumber)>;

  virtual ~NotifyIcon() = default;

  // A handle for `icon`, to be put into NotifyIconRecord::hIcon.
  virtual uint32_t registerIcon(const QIcon& icon) = 0;
  // Routes the messages of icons whose record names `windowHandle`.
  virtual void setReceiver(uint32_t windowHandle, MessageReceiver receiver) = 0;
  // Adds the icon the record describes; false when the area refused it.
  virtual bool Add(const NotifyIconRecord& data) = 0;
  // Deletes the icon known by the record's hWnd and uID. Never dispatches
  // events, so no handler runs inside it: the program ends right after. The
  // tray host may learn of the removal only when the process has gone, as the
  // display server and the session bus drop whatever a finished process left.
  virtual bool Delete(const NotifyIconRecord& data) = 0;
  // The tool tip of the icon known by the record: a title line and the text
  // under it.
  virtual void setToolTip(const NotifyIconRecord& data, const QString& title,
                          const QString& text) = 0;
  // The menu that a tray host which draws menus itself shows for the icons
  // added from now on; a line chosen there clicks that item of `menu`. Hosts
  // that leave the menu to the program send a right press instead.
  virtual void setHostMenu(PopupMenu& menu) = 0;
};
