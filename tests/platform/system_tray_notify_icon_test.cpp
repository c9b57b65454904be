// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/system_tray_notify_icon.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <string>

#include "platform/tray/program_icon.h"

namespace {

NotifyIconRecord iconRecord(SystemTrayNotifyIcon& notifyIcon) {
  NotifyIconRecord data;
  data.hWnd = 42;
  data.uID = 1;
  data.uFlags =
      NotifyIconRecord::kMessageFlag | NotifyIconRecord::kIconFlag | NotifyIconRecord::kTipFlag;
  data.uCallbackMessage = 512;
  data.hIcon = notifyIcon.registerIcon(ProgramIcon(ProgramIconName::kSonavel));
  data.setTip(QStringLiteral("Sonavel ..."));
  return data;
}

}  // namespace

// The program ends right after deleting its icon: nothing that is waiting in
// the event queue, a due timer or a queued call, may run in between.
TEST(SystemTrayNotifyIconTest, DeleteRunsNoWaitingEvent) {
  SystemTrayNotifyIcon notifyIcon;
  const NotifyIconRecord data = iconRecord(notifyIcon);
  notifyIcon.Add(data);

  bool timerRan = false;
  bool queuedCallRan = false;
  QTimer::singleShot(0, &notifyIcon, [&timerRan] { timerRan = true; });
  QMetaObject::invokeMethod(
      &notifyIcon, [&queuedCallRan] { queuedCallRan = true; }, Qt::QueuedConnection);

  EXPECT_TRUE(notifyIcon.Delete(data));
  EXPECT_FALSE(timerRan);
  EXPECT_FALSE(queuedCallRan);

  // Both were really waiting: the next turn of the event loop runs them.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(timerRan);
  EXPECT_TRUE(queuedCallRan);
  EXPECT_FALSE(notifyIcon.Delete(data));
}

// Tests run on the offscreen platform, where no tray can ever show the icon.
TEST(SystemTrayNotifyIconTest, WithoutADisplaySaysOnceHowToEndAndPromisesNoIcon) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  SystemTrayNotifyIcon notifyIcon;
  NotifyIconRecord data = iconRecord(notifyIcon);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(notifyIcon.Add(data));
  data.uID = 2;
  EXPECT_FALSE(notifyIcon.Add(data));
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(said,
            "sonavel: no display, so the icon cannot be shown; the program can be ended "
            "with: kill " +
                std::to_string(QCoreApplication::applicationPid()) + "\n");
}
