// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/xembed_icon_presses.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <optional>
#include <vector>

namespace {

// Stands in for the icon's window: counts what reaches it.
class IconWindow : public QWidget {
 public:
  IconWindow() { setGeometry(100, 200, 22, 22); }
  int doubleClicks = 0;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* /*event*/) override { ++doubleClicks; }
};

void sendMouse(QWidget& target, QEvent::Type type, Qt::MouseButton button) {
  const QPointF local(5, 5);
  QMouseEvent event(type, local, target.mapToGlobal(local), button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &event);
}

QRect globalRect(const QWidget& window) {
  return {window.mapToGlobal(QPoint(0, 0)), window.size()};
}

}  // namespace

// A double click of the right or middle button on the icon's window is told
// as the press it is, and goes no further; the left one, a press or a double
// click elsewhere are left to Qt.
TEST(XEmbedIconPressesTest, RightAndMiddleDoubleClicksOnTheIconArePresses) {
  const struct {
    const char* what;
    QEvent::Type type;
    Qt::MouseButton button;
    bool onIcon;
    std::optional<QSystemTrayIcon::ActivationReason> told;
  } cases[] = {
      {"right double click", QEvent::MouseButtonDblClick, Qt::RightButton, true,
       QSystemTrayIcon::Context},
      {"middle double click", QEvent::MouseButtonDblClick, Qt::MiddleButton, true,
       QSystemTrayIcon::MiddleClick},
      {"left double click", QEvent::MouseButtonDblClick, Qt::LeftButton, true, std::nullopt},
      {"right press", QEvent::MouseButtonPress, Qt::RightButton, true, std::nullopt},
      {"right double click elsewhere", QEvent::MouseButtonDblClick, Qt::RightButton, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IconWindow icon;
    IconWindow other;
    other.setGeometry(300, 200, 22, 22);
    std::vector<QSystemTrayIcon::ActivationReason> told;
    XEmbedIconPresses presses(
        [&icon] { return globalRect(icon); },
        [&told](QSystemTrayIcon::ActivationReason reason) { told.push_back(reason); });
    IconWindow& target = c.onIcon ? icon : other;
    sendMouse(target, c.type, c.button);
    if (c.told) {
      ASSERT_EQ(told.size(), 1U);
      EXPECT_EQ(told.front(), *c.told);
      EXPECT_EQ(target.doubleClicks, 0);
    } else {
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(target.doubleClicks, c.type == QEvent::MouseButtonDblClick ? 1 : 0);
    }
  }
}

// An icon shown nowhere has no window to match, and once the filter is gone
// nothing is told any more.
TEST(XEmbedIconPressesTest, NothingIsToldWithoutAShownIconOrAfterTheFilterEnds) {
  IconWindow icon;
  int told = 0;
  {
    XEmbedIconPresses presses([] { return QRect(); },
                              [&told](QSystemTrayIcon::ActivationReason) { ++told; });
    sendMouse(icon, QEvent::MouseButtonDblClick, Qt::RightButton);
  }
  {
    XEmbedIconPresses presses([&icon] { return globalRect(icon); },
                              [&told](QSystemTrayIcon::ActivationReason) { ++told; });
    sendMouse(icon, QEvent::MouseButtonDblClick, Qt::RightButton);
    EXPECT_EQ(told, 1);
  }
  sendMouse(icon, QEvent::MouseButtonDblClick, Qt::RightButton);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(icon.doubleClicks, 2);
}
