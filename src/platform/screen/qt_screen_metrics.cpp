// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen/qt_screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/screen/free_work_area.h"

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

QScreen* primaryScreen() {
  return QGuiApplication::primaryScreen();
}

int toTwipsX(const ScreenMetrics& metrics, int pixels) {
  return static_cast<int>(std::lround(metrics.twipsX(pixels)));
}

int toTwipsY(const ScreenMetrics& metrics, int pixels) {
  return static_cast<int>(std::lround(metrics.twipsY(pixels)));
}

QSize toTwips(const ScreenMetrics& metrics, QSize pixels) {
  return {toTwipsX(metrics, pixels.width()), toTwipsY(metrics, pixels.height())};
}

}  // namespace

double QtScreenMetrics::twipsPerPixelX() const {
  const QScreen* screen = primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : kFallbackDpi;
  return kTwipsPerInch / (dpi > 0 ? dpi : kFallbackDpi);
}

double QtScreenMetrics::twipsPerPixelY() const {
  const QScreen* screen = primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : kFallbackDpi;
  return kTwipsPerInch / (dpi > 0 ? dpi : kFallbackDpi);
}

QRect QtScreenMetrics::workAreaTwips() const {
  const QScreen* screen = primaryScreen();
  if (screen == nullptr) {
    return {};
  }
  QRect available = screen->availableGeometry();
  if (available == screen->geometry()) {
    if (const std::optional<QSize> free = freeWorkArea_.size()) {
      available.setSize(available.size().boundedTo(*free));
    }
  }
  return {QPoint(toTwipsX(*this, available.x()), toTwipsY(*this, available.y())),
          toTwips(*this, available.size())};
}

QSize QtScreenMetrics::screenTwips() const {
  const QScreen* screen = primaryScreen();
  return screen != nullptr ? toTwips(*this, screen->geometry().size()) : QSize();
}
