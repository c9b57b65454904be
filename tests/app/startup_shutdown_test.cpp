// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimerEvent>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "fakes/forwarding_registry_store.h"
#include "fakes/tray_harness.h"
#include "registry/c_registry.h"
#include "support/mapped_files.h"

using fakes::FakeCdAudioDevice;
using fakes::ProcessEnded;
using fakes::TrayHarness;

namespace {

const std::vector<int32_t> kThreeTracks{61000, 123456, 9999};

}  // namespace

TEST(StartupTest, OpensTheDeviceInMillisecondsAndKeepsTheDiscId) {
  TrayHarness harness(kThreeTracks);
  harness.window->Form_Load();

  EXPECT_EQ(harness.device.journal(),
            QStringList({"DeviceType=CdAudio", "Command=open", "TimeFormat=0"}));
  EXPECT_EQ(harness.window->i_id.text(), QStringLiteral(" 194455"));
  EXPECT_EQ(harness.window->track.text(), QStringLiteral("0"));
  EXPECT_TRUE(harness.window->Timer2.isActive());
  // The scan is due exactly 100 ms after the window was made.
  EXPECT_EQ(harness.window->Timer2.interval(), 100);
  EXPECT_EQ(harness.window->Timer2.timerType(), Qt::PreciseTimer);
  EXPECT_TRUE(harness.window->Timer3.isActive());
  EXPECT_TRUE(harness.window->Timer4.isActive());
  EXPECT_FALSE(harness.window->nocdWindow.isLoaded());
  EXPECT_FALSE(harness.window->isVisible());
}

// A drive getting its disc ready is no empty drive: start-up opens it again at
// each tick of DriveReadyTimer, the scan's ticks held back meanwhile, and goes
// on once it has its disc, or takes it for no disc after 80 ticks (20 s).
TEST(StartupTest, WaitsForADriveGettingItsDiscReady) {
  const struct {
    const char* name;
    int opensBecomingReady;
    int ticks;
    bool discFound;
  } cases[] = {
      {"ready at the third tick", 3, 3, true},
      {"never ready", FakeCdAudioDevice::kAlways, tray::kDriveReadyTries, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    TrayHarness harness(kThreeTracks);
    harness.device.setBecomingReady(each.opensBecomingReady);

    harness.window->Form_Load();

    EXPECT_TRUE(harness.window->DriveReadyTimer.isActive());
    EXPECT_EQ(harness.window->DriveReadyTimer.interval(), 250);
    for (int tick = 1; tick < each.ticks; ++tick) {
      harness.window->DriveReadyTimer_Timer();
    }
    EXPECT_TRUE(harness.window->DriveReadyTimer.isActive());
    EXPECT_FALSE(harness.window->nocdWindow.isLoaded());
    EXPECT_EQ(harness.window->i_id.text(), QStringLiteral("00000000000"));

    harness.window->DriveReadyTimer_Timer();

    EXPECT_FALSE(harness.window->DriveReadyTimer.isActive());
    EXPECT_EQ(harness.device.commands().count(QStringLiteral("open")), each.ticks + 1);
    EXPECT_EQ(harness.window->nocdWindow.isLoaded(), !each.discFound);
    EXPECT_EQ(harness.window->Timer2.isActive(), each.discFound);
    EXPECT_EQ(harness.window->i_id.text(),
              each.discFound ? QStringLiteral(" 194455") : QStringLiteral("00000000000"));
  }
}

namespace {

// The font files this process has mapped: FreeType maps each font it opens.
std::string MappedFontFiles() {
  return MappedFiles({".ttf", ".otf", ".ttc", ".pfb", ".pcf.gz"});
}

}  // namespace

TEST(StartupTest, LoadsNoFontButTheOneItsProgressWindowDrawsItsTextIn) {
  // The tray draws no text while its windows and menu are closed: fonts
  // (fontconfig, FreeType, HarfBuzz) are some 2 MB that only a window needs.
  // The scan's progress window is drawn, its text in the bold dialog font:
  // that one font, and no other, is loaded then, and playing adds none.
  if (!MappedFontFiles().empty()) {
    GTEST_SKIP() << "an earlier test in this process loaded a font";
  }
  TrayHarness harness(kThreeTracks);
  harness.window->Form_Load();
  EXPECT_EQ(MappedFontFiles(), "");

  harness.window->Timer2_Timer();
  const std::string scanned = MappedFontFiles();
  for (int tick = 0; tick < 3; ++tick) {
    harness.device.advance(100);
    harness.window->Timer3_Timer();
  }
  ASSERT_GT(harness.window->Menu.count(), 3);
  EXPECT_EQ(harness.window->track.text(), QStringLiteral(" 1"));

  EXPECT_EQ(std::count(scanned.begin(), scanned.end(), '\n'), 1) << scanned;
  EXPECT_EQ(MappedFontFiles(), scanned);
}

TEST(StartupTest, AddsTheIconWithItsRecord) {
  TrayHarness harness(kThreeTracks);
  harness.window->Form_Load();

  ASSERT_EQ(harness.notifyIcon.added.size(), 1u);
  const NotifyIconRecord& record = harness.notifyIcon.added.front();
  EXPECT_EQ(record.cbSize, 88u);
  EXPECT_EQ(record.uID, 1u);
  EXPECT_EQ(record.uFlags, 7u);
  EXPECT_EQ(record.uCallbackMessage, 512u);
  EXPECT_EQ(record.hIcon, harness.notifyIcon.iconHandles);
  EXPECT_NE(record.hWnd, 0u);
  EXPECT_EQ(harness.notifyIcon.receiverWindow, record.hWnd);
  EXPECT_EQ(record.tipText(), QStringLiteral("Sonavel ..."));
}

TEST(StartupTest, GoesOnWhenTheIconIsRefused) {
  TrayHarness harness(kThreeTracks);
  harness.notifyIcon.acceptAdd = false;
  harness.window->Form_Load();
  EXPECT_EQ(harness.window->i_id.text(), QStringLiteral(" 194455"));
}

TEST(StartupTest, WithoutADiscShowsTheNoticeAndStopsTheTimers) {
  TrayHarness harness;
  harness.window->Form_Load();

  ASSERT_TRUE(harness.window->nocdWindow.isLoaded());
  EXPECT_TRUE(harness.window->nocdWindow.get()->isVisible());
  EXPECT_FALSE(harness.window->Timer2.isActive());
  EXPECT_FALSE(harness.window->Timer3.isActive());
  EXPECT_FALSE(harness.window->Timer4.isActive());
  EXPECT_EQ(harness.window->i_id.text(), QStringLiteral("00000000000"));
  EXPECT_EQ(harness.device.commands(), QStringList({"open"}));
  EXPECT_EQ(harness.window->Menu.count(), 1);
}

TEST(StartupTest, ADeviceThatCannotTellItsLengthCountsAsNoDisc) {
  TrayHarness harness(kThreeTracks);
  harness.device.failRead(fakes::DeviceRead::Length, fakes::FakeCdAudioDevice::kAlways);
  harness.device.failCommand("open");
  harness.window->Form_Load();

  EXPECT_TRUE(harness.window->nocdWindow.isLoaded());
  EXPECT_FALSE(harness.window->Timer2.isActive());
}

TEST(ShutdownTest, StopsAndClosesOnceRemovesTheIconAndEnds) {
  TrayHarness harness(kThreeTracks);
  harness.window->Form_Load();
  harness.device.clearLogs();

  EXPECT_THROW(harness.window->Shutdown(), ProcessEnded);

  EXPECT_EQ(harness.device.commands(), QStringList({"stop", "Close"}));
  ASSERT_EQ(harness.notifyIcon.deleted.size(), 1u);
  EXPECT_EQ(harness.notifyIcon.deleted.front().toBytes(),
            harness.notifyIcon.added.front().toBytes());
  EXPECT_EQ(harness.processExit.ends, 1);
}

TEST(ShutdownTest, EndsEvenWhenTheDeviceFails) {
  TrayHarness harness(kThreeTracks);
  harness.window->Form_Load();
  harness.device.failCommand("stop");
  harness.device.failCommand("close");
  EXPECT_THROW(harness.window->Shutdown(), ProcessEnded);
  EXPECT_EQ(harness.notifyIcon.deleted.size(), 1u);
  EXPECT_EQ(harness.processExit.ends, 1);
}

TEST(UnloadTest, StopsAndClosesAndLeavesTheIcon) {
  TrayHarness harness(kThreeTracks);
  harness.window->Form_Load();
  harness.device.clearLogs();

  harness.window->Form_Unload();

  EXPECT_EQ(harness.device.commands(), QStringList({"Stop", "close"}));
  EXPECT_TRUE(harness.notifyIcon.deleted.empty());
  EXPECT_EQ(harness.processExit.ends, 0);
  EXPECT_FALSE(harness.device.isOpen());
}

TEST(StartupTest, RegistersAsTheAudioCdPlayerFirst) {
  TrayHarness harness(kThreeTracks);
  harness.window->Form_Load();

  cRegistry registry(harness.registry, harness.application, harness.messageBox);
  registry.setClassKey(HKEY_LOCAL_MACHINE);
  registry.setSectionKey(QStringLiteral("SOFTWARE\\Classes\\AudioCD\\shell\\play\\command"));
  registry.setDefault(QStringLiteral("?WHERE?"));
  EXPECT_EQ(registry.Value(), QStringLiteral("\"/opt/sonavel\\sonavel.exe\" %1"));
  EXPECT_TRUE(harness.messageBox.shown.isEmpty());
}

namespace {

// A registry whose writes fail the way a broken store does, so that the
// registration shows its message box.
class FailingWriteRegistry : public fakes::ForwardingRegistryStore {
 public:
  using ForwardingRegistryStore::ForwardingRegistryStore;

  RegistryStatus RegSetValueExA(RegistryKey, const QByteArray&, uint32_t, const char*,
                                uint32_t) override {
    throw std::runtime_error("disk I/O error");
  }
};

// Delivers a tick of `timer` as if it had fallen due inside a nested event loop.
void tickNow(QTimer& timer) {
  QTimerEvent due(timer.timerId());
  QCoreApplication::sendEvent(&timer, &due);
}

}  // namespace

// The registration's message box runs an event loop inside Form_Load. Ticks
// that fall due there are not handled: the device is not open yet. The scan
// that was due runs once start-up has ended, and finds the disc.
TEST(StartupTest, NoTickIsHandledBeforeStartUpHasEnded) {
  TrayHarness harness(kThreeTracks);
  FailingWriteRegistry failingRegistry(harness.registry);
  harness.window = std::make_unique<tray>(
      TrayServices{harness.device, harness.notifyIcon, harness.screen, harness.processExit,
                   harness.state, harness.catalogue, failingRegistry, harness.messageBox,
                   harness.volumeControl, harness.application});
  tray& window = *harness.window;
  QStringList journalWhileShown;
  harness.messageBox.whileShown = [&] {
    tickNow(window.Timer2);
    tickNow(window.Timer3);
    tickNow(window.Timer4);
    journalWhileShown = harness.device.journal();
  };

  window.Form_Load();

  ASSERT_EQ(harness.messageBox.shown.size(), 1);
  EXPECT_TRUE(journalWhileShown.isEmpty())
      << journalWhileShown.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(window.track.text(), QStringLiteral("0"));
  EXPECT_FALSE(window.statusWindow.isLoaded());
  EXPECT_EQ(window.Menu.count(), 1);

  QCoreApplication::processEvents();

  EXPECT_FALSE(window.Timer2.isActive());
  EXPECT_EQ(window.Menu.count(), 3 + 5);
  EXPECT_TRUE(harness.device.isPlaying());
  EXPECT_EQ(harness.device.currentTrack(), 1);
}

// What start-up holds for its own length (SQLite, loaded once for all its
// reads) is let go once: when the first scan that succeeds has read the
// names, before track 1 plays, or at once without a disc; a scan that fails,
// or a later one, does not end it again.
TEST(StartupTest, TellsOnceThatStartUpIsOver) {
  const struct {
    const char* name;
    std::vector<int32_t> tracks;
    bool firstScanFails;
    int overAfterLoad;
    int overAfterScans;
  } cases[] = {
      {"a disc", kThreeTracks, false, 0, 1},
      {"a disc whose first scan fails", kThreeTracks, true, 0, 1},
      {"no disc", {}, false, 1, 1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    TrayHarness harness(each.tracks);
    int over = 0;
    harness.window->setStartupOver([&] {
      ++over;
      EXPECT_EQ(harness.device.commands().count(QStringLiteral("play")), 0)
          << "start-up is over before track 1 plays";
    });
    harness.window->Form_Load();
    EXPECT_EQ(over, each.overAfterLoad);
    if (each.tracks.empty()) {
      continue;
    }
    if (each.firstScanFails) {
      harness.device.failRead(fakes::DeviceRead::TrackLength, 1);
      EXPECT_ANY_THROW(harness.window->Timer2_Timer());
      EXPECT_EQ(over, 0);
    }
    harness.window->Timer2_Timer();
    harness.window->Timer2_Timer();
    EXPECT_EQ(over, each.overAfterScans);
  }
}
