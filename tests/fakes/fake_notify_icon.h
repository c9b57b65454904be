// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

#include "platform/tray/notify_icon.h"

namespace fakes {

// Records every record added and deleted, and lets a test send icon messages.
class FakeNotifyIcon : public NotifyIcon {
 public:
  uint32_t registerIcon(const QIcon&) override { return ++iconHandles; }
  void setReceiver(uint32_t windowHandle, MessageReceiver receiver) override {
    receiverWindow = windowHandle;
    receiver_ = std::move(receiver);
  }
  bool Add(const NotifyIconRecord& data) override {
    added.push_back(data);
    return acceptAdd;
  }
  bool Delete(const NotifyIconRecord& data) override {
    deleted.push_back(data);
    return true;
  }
  void setToolTip(const NotifyIconRecord&, const QString& title, const QString& text) override {
    toolTips.push_back({title, text});
  }
  void setHostMenu(PopupMenu& menu) override { hostMenu = &menu; }
  // Delivers a mouse message number as the notification area would.
  void send(int32_t messageNumber) {
    if (receiver_) {
      receiver_(messageNumber);
    }
  }

  bool acceptAdd = true;
  uint32_t iconHandles = 0;
  uint32_t receiverWindow = 0;
  std::vector<NotifyIconRecord> added;
  std::vector<NotifyIconRecord> deleted;
  struct ToolTip {
    QString title;
    QString text;
  };
  std::vector<ToolTip> toolTips;
  PopupMenu* hostMenu = nullptr;

 private:
  MessageReceiver receiver_;
};

}  // namespace fakes
