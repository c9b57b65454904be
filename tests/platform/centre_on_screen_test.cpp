// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/centre_on_screen.h"

#include <gtest/gtest.h>

#include "fakes/fake_screen_metrics.h"

TEST(CentreOnScreenTest, CentresTheOuterSizeOnTheWholeScreenInTwips) {
  // The editor's client area is 346 x 309 px at 15 twips a pixel; a frame of
  // 4 px a side and a 24 px title bar make it 354 x 341 outside.
  const struct {
    double twipsPerPixel;
    QSize screenPixels;
    QSize outerPixels;
    QPoint topLeft;
  } cases[] = {
      // Top (12000 - 4635) / 2 = 3682.5 twips = 245.5 px, rounded up; left
      // (19200 - 5190) / 2 = 7005 twips.
      {15.0, {1280, 800}, {346, 309}, {467, 246}},
      // Top (12000 - 5115) / 2 = 3442.5 twips; left (19200 - 5310) / 2 = 6945.
      {15.0, {1280, 800}, {354, 341}, {463, 230}},
      // At 12 twips a pixel: top (12000 - 4284) / 2 = 3858 twips = 321.5 px.
      {12.0, {1600, 1000}, {441, 357}, {580, 322}},
      // A window larger than the screen goes above and left of its corner.
      {15.0, {640, 480}, {700, 500}, {-30, -10}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(testing::Message()
                 << each.outerPixels.width() << " x " << each.outerPixels.height());
    fakes::FakeScreenMetrics screen;
    screen.twipsPerPixel = each.twipsPerPixel;
    screen.screenPixels = each.screenPixels;
    screen.workAreaPixels = each.screenPixels - QSize(0, 40);  // never used

    EXPECT_EQ(CentredOnScreen(screen, each.outerPixels), each.topLeft);
  }
}
