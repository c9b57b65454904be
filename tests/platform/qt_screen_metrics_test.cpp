// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/qt_screen_metrics.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <optional>

#include "platform/screen/free_work_area.h"

namespace {

struct ToldWorkArea : FreeWorkArea {
  std::optional<QSize> told;
  mutable int asked = 0;
  std::optional<QSize> size() const override {
    ++asked;
    return told;
  }
};

}  // namespace

// The window system gives the whole screen (as XWayland does, and Qt's
// offscreen screen here): the compositor's free area counts, within the screen.
TEST(QtScreenMetricsTest, WorkAreaIsWhatTheCompositorLeavesFreeWhereTheScreenIsAllThereIs) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->availableGeometry(), screen->geometry());
  const QSize whole = screen->geometry().size();
  const struct {
    const char* what;
    std::optional<QSize> told;
    QSize workArea;
  } cases[] = {
      {"nothing told", std::nullopt, whole},
      {"a bar at the bottom", whole - QSize(0, 30), whole - QSize(0, 30)},
      {"bars at the bottom and the right", whole - QSize(40, 30), whole - QSize(40, 30)},
      {"more than the screen", whole + QSize(100, 100), whole},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    ToldWorkArea freeArea;
    freeArea.told = each.told;
    const QtScreenMetrics metrics(freeArea);

    const QRect twips = metrics.workAreaTwips();

    // The compositor tells only the size: the area starts at the screen's corner.
    EXPECT_EQ(QPoint(metrics.pixelsX(twips.x()), metrics.pixelsY(twips.y())),
              screen->geometry().topLeft());
    EXPECT_EQ(metrics.pixelsX(twips.width()), each.workArea.width());
    EXPECT_EQ(metrics.pixelsY(twips.height()), each.workArea.height());
    EXPECT_EQ(freeArea.asked, 1);
  }
}
