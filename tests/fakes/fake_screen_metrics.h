// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screen/screen_metrics.h"

namespace fakes {

// A screen of fixed size: 15 twips per pixel (96 DPI) unless told otherwise.
class FakeScreenMetrics : public ScreenMetrics {
 public:
  double twipsPerPixelX() const override { return twipsPerPixel; }
  double twipsPerPixelY() const override { return twipsPerPixel; }
  QRect workAreaTwips() const override {
    return {static_cast<int>(workAreaOffsetPixels.x() * twipsPerPixel),
            static_cast<int>(workAreaOffsetPixels.y() * twipsPerPixel),
            static_cast<int>(workAreaPixels.width() * twipsPerPixel),
            static_cast<int>(workAreaPixels.height() * twipsPerPixel)};
  }
  QSize screenTwips() const override {
    return {static_cast<int>(screenPixels.width() * twipsPerPixel),
            static_cast<int>(screenPixels.height() * twipsPerPixel)};
  }

  double twipsPerPixel = 15.0;
  QSize screenPixels{1280, 800};
  // The work area's size, and where it starts: panels at the top or the left
  // move it off the screen's top-left corner.
  QSize workAreaPixels{1280, 770};
  QPoint workAreaOffsetPixels{0, 0};
};

}  // namespace fakes
