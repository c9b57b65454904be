// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "fakes/accessible_reading.h"
#include "fakes/tray_harness.h"

using fakes::ProcessEnded;
using fakes::TrayHarness;

TEST(NoDiscNoticeTest, IsShownOnceAndItsCountdownIsNeverRestarted) {
  TrayHarness harness;
  harness.window->Form_Load();
  nocd* notice = harness.window->nocdWindow.get();
  ASSERT_NE(notice, nullptr);
  const QPoint placed = notice->pos();
  const int countdown = notice->Timer1.timerId();

  for (int tick = 0; tick < 30; ++tick) {
    harness.window->ShowNoDiscNotice();
  }

  EXPECT_EQ(harness.window->nocdWindow.get(), notice);
  EXPECT_EQ(notice->Timer1.timerId(), countdown);
  EXPECT_EQ(notice->pos(), placed);
  EXPECT_EQ(notice->Timer1.interval(), 5000);
  EXPECT_TRUE(notice->Timer1.isActive());
}

TEST(NoDiscNoticeTest, FirstTickEndsTheProgramThroughShutdown) {
  TrayHarness harness;
  harness.window->Form_Load();
  harness.device.clearLogs();

  EXPECT_THROW(harness.window->nocdWindow.get()->Timer1_Timer(), ProcessEnded);

  EXPECT_EQ(harness.device.commands(), QStringList({"stop", "Close"}));
  EXPECT_EQ(harness.notifyIcon.deleted.size(), 1u);
}

TEST(NoDiscNoticeTest, ShowsItsTextInTheLowerRightCornerOnTop) {
  TrayHarness harness;
  harness.window->Form_Load();
  nocd& notice = *harness.window->nocdWindow.get();

  EXPECT_EQ(notice.Label1.text(), QStringLiteral("No Audio Cd In Drive"));
  EXPECT_TRUE(notice.Label1.font().bold());
  EXPECT_EQ(notice.clientArea().size(), QSize(153, 25));  // 2295 x 375 twips
  const QRect frame = notice.frameGeometry();
  EXPECT_EQ(frame.right() + 1, harness.screen.workAreaPixels.width());
  EXPECT_EQ(frame.bottom() + 1, harness.screen.workAreaPixels.height());
  EXPECT_TRUE(notice.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(NoDiscNoticeTest, IsAnnouncedByItsText) {
  TrayHarness harness;
  harness.window->Form_Load();
  nocd& notice = *harness.window->nocdWindow.get();

  EXPECT_EQ(fakes::AccessibleName(notice), QStringLiteral("No Audio Cd In Drive"));
  // Spoken as it appears, though it never takes the focus.
  EXPECT_EQ(fakes::AccessibleRole(notice), QAccessible::Notification);
  EXPECT_EQ(fakes::AccessibleRole(notice.Image1), QAccessible::Graphic);
  EXPECT_EQ(fakes::AccessibleName(notice.Image1),
            QStringLiteral("Compact disc above a disc drive"));
  EXPECT_EQ(fakes::UnnamedElements(notice), QStringList());
}
