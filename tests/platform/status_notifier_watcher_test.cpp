// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "mpris/private_session_bus.h"
#include "platform/tray/program_icon.h"
#include "platform/tray/system_tray_notify_icon.h"

using mpris_test::PrivateSessionBus;

namespace {

// A StatusNotifierWatcher with a host, as a desktop's shell runs it. It
// answers only from this thread's event loop: while the test does not run
// the loop, the watcher is a shell too busy to answer.
class StandInWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

 public:
  explicit StandInWatcher(QDBusConnection bus) : bus_(std::move(bus)) {}
  ~StandInWatcher() override { leave(); }
  StandInWatcher(const StandInWatcher&) = delete;
  StandInWatcher& operator=(const StandInWatcher&) = delete;

  bool start() {
    return bus_.registerObject(
               QStringLiteral("/StatusNotifierWatcher"), this,
               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
           bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  }
  // The shell ends: its name and its object go from the bus.
  void leave() {
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
  }

  bool hostRegistered() const { return true; }

  QStringList registered;

 public slots:
  void RegisterStatusNotifierItem(const QString& service) { registered.append(service); }

 private:
  QDBusConnection bus_;
};

// Runs the event loop until `condition` holds, for five seconds at most.
bool WaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.hasExpired(5000)) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

NotifyIconRecord iconRecord(SystemTrayNotifyIcon& notifyIcon) {
  NotifyIconRecord data;
  data.hWnd = 42;
  data.uID = 1;
  data.uFlags =
      NotifyIconRecord::kMessageFlag | NotifyIconRecord::kIconFlag | NotifyIconRecord::kTipFlag;
  data.uCallbackMessage = 512;
  data.hIcon = notifyIcon.registerIcon(ProgramIcon(ProgramIconName::kSonavel));
  data.setTip(QStringLiteral("Sonavel"));
  return data;
}

struct StatusNotifierWatcherTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(bus.isUp());
    ASSERT_TRUE(watcher->start());
  }

  PrivateSessionBus bus;
  std::unique_ptr<StandInWatcher> watcher = std::make_unique<StandInWatcher>(bus.connect());
  SystemTrayNotifyIcon notifyIcon{bus.connect()};
  const QString itemName =
      QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
};

}  // namespace

// The icon is added without waiting for the watcher: the program goes on
// while the desktop's shell is busy, and the item is registered once the
// watcher has told that its host is there.
TEST_F(StatusNotifierWatcherTest, AddingTheIconDoesNotWaitForTheWatcher) {
  const NotifyIconRecord data = iconRecord(notifyIcon);

  EXPECT_TRUE(notifyIcon.Add(data));

  EXPECT_TRUE(watcher->registered.isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return !watcher->registered.isEmpty(); }));
  EXPECT_EQ(watcher->registered, QStringList{itemName});
}

// The desktop's shell restarts: the watcher goes, then a new one comes, which
// knows nothing of the item; the item registers with it again.
TEST_F(StatusNotifierWatcherTest, TheItemRegistersAgainWithAWatcherThatCameBack) {
  const NotifyIconRecord data = iconRecord(notifyIcon);
  notifyIcon.Add(data);
  ASSERT_TRUE(WaitUntil([&] { return !watcher->registered.isEmpty(); }));

  watcher.reset();
  StandInWatcher restarted(bus.connect());
  ASSERT_TRUE(restarted.start());

  EXPECT_TRUE(WaitUntil([&] { return !restarted.registered.isEmpty(); }));
  EXPECT_EQ(restarted.registered, QStringList{itemName});
}

#include "status_notifier_watcher_test.moc"
