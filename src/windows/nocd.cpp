// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/nocd.h"

#include "platform/accessibility/accessible_interfaces.h"
#include "platform/process/handler_guard.h"
#include "platform/screen/screen_metrics.h"
#include "platform/tray/program_icon.h"
#include "platform/widgets/dialog_font.h"
#include "windows/place_in_corner.h"

nocd::nocd(const ScreenMetrics& screen, std::function<void()> shutdown)
    : CornerWindowFrame(screen, 2295, 375),
      Image1(&clientArea()),
      Label1(&clientArea()),
      shutdown_(std::move(shutdown)) {
  setObjectName(QStringLiteral("nocd"));
  // A screen reader speaks a notification as it appears, focused or not.
  SetAccessibleRole(*this, QAccessible::Notification);
  setWindowTitle(QString());
  // No caption and no focus: the window's accessible name is what a screen
  // reader speaks when it appears.
  setAccessibleName(QStringLiteral("No Audio Cd In Drive"));

  screen.placeTwips(Image1, 0, 0, 360, 360);
  Image1.setScaledContents(true);
  Image1.setPixmap(ProgramPicture(ProgramIconName::kNoDisc, Image1.size()));
  Image1.setAccessibleName(QStringLiteral("Compact disc above a disc drive"));

  screen.placeTwips(Label1, 405, 90, 2265, 240);
  Label1.setFont(DialogFont(true));
  Label1.setAttribute(Qt::WA_TranslucentBackground);
  Label1.setText(QStringLiteral("No Audio Cd In Drive"));

  Timer1.setInterval(kTimer1IntervalMs);
  connect(&Timer1, &QTimer::timeout, this,
          Guarded("nocd.Timer1_Timer", [this] { Timer1_Timer(); }));

  Form_Load();
  Timer1.start();
  QAccessible::installActivationObserver(this);
}

nocd::~nocd() {
  QAccessible::removeActivationObserver(this);
}

void nocd::accessibilityActiveChanged(bool active) {
  // After the bridge has asked which events are listened to, which it does
  // once it has told of being active.
  if (active) {
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
      }
    });
  }
}

void nocd::Form_Load() {
  PlaceInCorner(*this, screen_);
}

void nocd::Timer1_Timer() {
  shutdown_();
}
