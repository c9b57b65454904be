#pragma once

#include "platform/screen_metrics.h"

// ScreenMetrics of the primary screen: twips per pixel = 1440 / logical DPI,
// the work area from the screen's available geometry.
class QtScreenMetrics : public ScreenMetrics {
 public:
  double twipsPerPixelX() const override;
  double twipsPerPixelY() const override;
  QSize workAreaTwips() const override;
  QSize screenTwips() const override;
};
