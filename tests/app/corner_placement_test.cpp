// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

#include "app/status.h"
#include "fakes/fake_window_host.h"
#include "windows/more.h"
#include "windows/nocd.h"

using fakes::FakeWindowHost;

namespace {

// The desktop's panels of 30 pixels on a 1280 x 800 screen, wherever they
// stand, and the free area they leave.
struct FreeArea {
  const char* panels;
  QPoint offset;
  QSize size;
};

const FreeArea kFreeAreas[] = {
    {"a panel at the bottom", {0, 0}, {1280, 770}},
    {"a panel at the top", {0, 30}, {1280, 770}},
    {"a panel at the left", {30, 0}, {1250, 800}},
    {"a panel at the right", {0, 0}, {1250, 800}},
    {"panels at the top and the left", {30, 30}, {1250, 770}},
    {"no panel", {0, 0}, {1280, 800}},
};

}  // namespace

// The panel, the notice and the progress window meet the corner of the area
// the desktop's panels leave free, whichever edges those panels take.
TEST(CornerPlacementTest, WindowsMeetTheLowerRightCornerOfTheFreeArea) {
  for (const FreeArea& area : kFreeAreas) {
    SCOPED_TRACE(area.panels);
    FakeWindowHost host;
    host.screenMetrics.workAreaOffsetPixels = area.offset;
    host.screenMetrics.workAreaPixels = area.size;
    const QPoint corner = QRect(area.offset, area.size).bottomRight();
    ApplicationInfo application;

    const struct {
      const char* window;
      std::function<std::unique_ptr<QWidget>()> load;
    } windows[] = {
        {"more", [&] { return std::make_unique<more>(host); }},
        {"nocd", [&] { return std::make_unique<nocd>(host.screenMetrics, [] {}); }},
        {"status", [&] { return std::make_unique<status>(host.screenMetrics, application); }},
    };
    for (const auto& each : windows) {
      SCOPED_TRACE(each.window);
      const std::unique_ptr<QWidget> window = each.load();

      EXPECT_EQ(window->frameGeometry().bottomRight(), corner);
      EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
  }
}
