// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/centre_on_screen.h"

#include "platform/screen/screen_metrics.h"

QPoint CentredOnScreen(const ScreenMetrics& screen, QSize outerPixels) {
  const QSize whole = screen.screenTwips();
  const double top = (whole.height() - screen.twipsY(outerPixels.height())) / 2.0;
  const double left = (whole.width() - screen.twipsX(outerPixels.width())) / 2.0;
  return {screen.pixelsX(left), screen.pixelsY(top)};
}
