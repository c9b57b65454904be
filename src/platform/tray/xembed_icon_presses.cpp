// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/xembed_icon_presses.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <utility>

XEmbedIconPresses::XEmbedIconPresses(IconGeometry iconGeometry, PressReceiver receiver)
    : iconGeometry_(std::move(iconGeometry)), receiver_(std::move(receiver)) {
  QCoreApplication::instance()->installEventFilter(this);
}

XEmbedIconPresses::~XEmbedIconPresses() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(this);
  }
}

bool XEmbedIconPresses::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonDblClick || !watched->isWidgetType()) {
    return false;
  }
  const auto* window = static_cast<QWidget*>(watched);
  const QRect icon = iconGeometry_();
  // The icon's window is a window of its own, exactly where the icon is.
  if (!window->isWindow() || icon.isEmpty() ||
      QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) != icon) {
    return false;
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  QSystemTrayIcon::ActivationReason reason = QSystemTrayIcon::Unknown;
  if (mouse->button() == Qt::RightButton) {
    reason = QSystemTrayIcon::Context;
  } else if (mouse->button() == Qt::MiddleButton) {
    reason = QSystemTrayIcon::MiddleClick;
  } else {
    return false;
  }
  receiver_(reason);
  return true;
}
