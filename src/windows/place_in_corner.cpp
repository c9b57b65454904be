// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/place_in_corner.h"

#include <QWidget>

#include "platform/screen/screen_metrics.h"

void PlaceInCornerPosition(QWidget& window, const ScreenMetrics& screen) {
  const QRect workArea = screen.workAreaTwips();
  const QRect outer = window.frameGeometry();
  const double left = workArea.x() + workArea.width() - screen.twipsX(outer.width());
  window.move(screen.pixelsX(left), window.y());
  const double top = workArea.y() + workArea.height() - screen.twipsY(outer.height());
  window.move(window.x(), screen.pixelsY(top));
}

void MakeTopmost(QWidget& window) {
  const bool wasVisible = window.isVisible();
  const QPoint position = window.pos();
  // Changing the flags of a shown window hides it; show it again where it was.
  window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (wasVisible) {
    window.move(position);
    window.show();
  }
}

void PlaceInCorner(QWidget& window, const ScreenMetrics& screen) {
  PlaceInCornerPosition(window, screen);
  MakeTopmost(window);
}
