// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>
#include <functional>

// Qt's icon on an XEmbed tray takes a press that follows another press of the
// same button within the double-click time for a double click, and drops it
// unless it is the left button's. So a right press soon after the last one (a
// menu closed with Escape and opened again at once, say) opened nothing. While
// this filter lives, such a right or middle double click on the icon's window
// is told as the press it is; the left one stays Qt's double click.
class XEmbedIconPresses : public QObject {
 public:
  using IconGeometry = std::function<QRect()>;
  using PressReceiver = std::function<void(QSystemTrayIcon::ActivationReason)>;

  // `iconGeometry` is where the icon's window is on the screen (empty when it
  // is shown nowhere); the filter watches the application's events.
  XEmbedIconPresses(IconGeometry iconGeometry, PressReceiver receiver);
  ~XEmbedIconPresses() override;
  XEmbedIconPresses(const XEmbedIconPresses&) = delete;
  XEmbedIconPresses& operator=(const XEmbedIconPresses&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IconGeometry iconGeometry_;
  PressReceiver receiver_;
};
