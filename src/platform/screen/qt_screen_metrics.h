// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screen/screen_metrics.h"

class FreeWorkArea;

// ScreenMetrics of the primary screen: twips per pixel = 1440 / logical DPI,
// the work area from the screen's available geometry (the window manager's
// _NET_WORKAREA on X11, where it says which edges its panels take), or, where
// that is the whole screen, from what the compositor says it leaves free
// (within the screen, from its top-left corner), so that a bar the window
// system does not report still counts.
class QtScreenMetrics : public ScreenMetrics {
 public:
  explicit QtScreenMetrics(const FreeWorkArea& freeWorkArea) : freeWorkArea_(freeWorkArea) {}

  double twipsPerPixelX() const override;
  double twipsPerPixelY() const override;
  QRect workAreaTwips() const override;
  QSize screenTwips() const override;

 private:
  const FreeWorkArea& freeWorkArea_;
};
