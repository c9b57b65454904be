// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/corner_window_frame.h"

#include "platform/screen/platform_choice.h"
#include "platform/screen/screen_metrics.h"
#include "platform/screen/x11_window_state.h"

namespace {
constexpr int kBorderPixels = 2;
}

CornerWindowFrame::CornerWindowFrame(const ScreenMetrics& screen, double clientWidthTwips,
                                     double clientHeightTwips)
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      screen_(screen),
      clientArea_(new QWidget(this)) {
  // A Wayland compositor would place the window itself, out of the corner.
  if (RunsThroughXWayland()) {
    setWindowFlag(Qt::X11BypassWindowManagerHint);
  }
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(kBorderPixels);
  const int clientWidth = screen.pixelsX(clientWidthTwips);
  const int clientHeight = screen.pixelsY(clientHeightTwips);
  clientArea_->setGeometry(kBorderPixels, kBorderPixels, clientWidth, clientHeight);
  setFixedSize(clientWidth + 2 * kBorderPixels, clientHeight + 2 * kBorderPixels);
}

void CornerWindowFrame::showEvent(QShowEvent* event) {
  // Qt::Tool alone leaves the window in LXQt's task bar.
  KeepOutOfTaskBar(*this);
  QFrame::showEvent(event);
}
