// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The screen as the program measures it: twips (1/1440 inch) per pixel, the
// whole screen and the desktop work area (the screen less panels and docks).
// Positions are counted from the top-left corner of the whole desktop.
class ScreenMetrics {
 public:
  virtual ~ScreenMetrics() = default;

  virtual double twipsPerPixelX() const = 0;
  virtual double twipsPerPixelY() const = 0;
  // The work area in twips: where it starts (panels at the top or the left
  // push it right or down), its width and its height.
  virtual QRect workAreaTwips() const = 0;
  // Width and height of the whole screen in twips.
  virtual QSize screenTwips() const = 0;

  int pixelsX(double twips) const;
  int pixelsY(double twips) const;
  double twipsX(int pixels) const { return pixels * twipsPerPixelX(); }
  double twipsY(int pixels) const { return pixels * twipsPerPixelY(); }
  // Gives `window` a client area of the given size in twips.
  void setClientSizeTwips(QWidget& window, double widthTwips, double heightTwips) const;
  // Places a child control at a position and size in twips within its parent.
  void placeTwips(QWidget& control, double left, double top, double width, double height) const;
};
