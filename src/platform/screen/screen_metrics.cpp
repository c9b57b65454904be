// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/screen_metrics.h"

#include <QWidget>
#include <cmath>

int ScreenMetrics::pixelsX(double twips) const {
  return static_cast<int>(std::lround(twips / twipsPerPixelX()));
}

int ScreenMetrics::pixelsY(double twips) const {
  return static_cast<int>(std::lround(twips / twipsPerPixelY()));
}

void ScreenMetrics::setClientSizeTwips(QWidget& window, double widthTwips,
                                       double heightTwips) const {
  window.setFixedSize(pixelsX(widthTwips), pixelsY(heightTwips));
}

void ScreenMetrics::placeTwips(QWidget& control, double left, double top, double width,
                               double height) const {
  control.setGeometry(pixelsX(left), pixelsY(top), pixelsX(width), pixelsY(height));
}
