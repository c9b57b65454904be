// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screen/screen_metrics.h"

class FreeWorkArea;

// ScreenMetrics of the primary screen: twips per pixel = 1440 / logical DPI,
// the work area from the screen's available geometry, or, where that is the
// whole screen, from what the compositor says it leaves free (within the
// screen), so that a bar the window system does not report still counts.
class QtScreenMetrics : public ScreenMetrics {
 public:
  explicit QtScreenMetrics(const FreeWorkArea& freeWorkArea) : freeWorkArea_(freeWorkArea) {}

  double twipsPerPixelX() const override;
  double twipsPerPixelY() const override;
  QSize workAreaTwips() const override;
  QSize screenTwips() const override;

 private:
  const FreeWorkArea& freeWorkArea_;
};
