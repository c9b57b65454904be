// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class ScreenMetrics;

// The frame shared by the notice, the panel and the progress window: a fixed
// dialog frame without title bar, no task-bar entry. The border is drawn by the
// window itself, so its outer size is known before the window manager sees it.
class CornerWindowFrame : public QFrame {
 public:
  // A window whose client area is clientWidth x clientHeight twips.
  CornerWindowFrame(const ScreenMetrics& screen, double clientWidthTwips, double clientHeightTwips);

  // The client area that controls are placed in, at twip positions.
  QWidget& clientArea() { return *clientArea_; }

 protected:
  // Keeps the window out of the task bar each time before it is mapped.
  void showEvent(QShowEvent* event) override;

  const ScreenMetrics& screen_;

 private:
  QWidget* clientArea_;  // owned by this frame through Qt's parent link
};
