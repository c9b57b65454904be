// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <memory>
#include <string>

#include "app/program_state.h"
#include "app/tray.h"
#include "catalogue/disc_catalogue.h"
#include "catalogue/sqlite_settings_store.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/sound/de_emphasis_setting.h"
#include "common/log_categories.h"
#include "mpris/mpris_player.h"
#include "online/online_cache.h"
#include "online/online_disc_lookup.h"
#include "online/online_lookup_setting.h"
#include "platform/accessibility/accessible_interfaces.h"
#include "platform/process/application_info.h"
#include "platform/process/handler_guard.h"
#include "platform/process/process_exit.h"
#include "platform/process/program_log.h"
#include "platform/process/qt_background_process.h"
#include "platform/process/termination_signals.h"
#include "platform/process/volume_control.h"
#include "platform/screen/layer_shell_work_area.h"
#include "platform/screen/platform_choice.h"
#include "platform/screen/qt_screen_metrics.h"
#include "platform/storage/sqlite_library.h"
#include "platform/tray/system_tray_notify_icon.h"
#include "platform/widgets/message_box.h"
#include "registry/sqlite_registry_store.h"

// Builds the program's objects, runs start-up and the event loop. The program
// reads no command line: the "%1" that AutoPlay passes is ignored.
int main(int argc, char** argv) {
  InstallProgramLog();
  const PlatformChoice platform = ChoosePlatform(SessionEnvironment::current(argc, argv));
  if (!platform.platform.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", platform.platform);
  }
  if (!platform.notice.isEmpty()) {
    qCWarning(sonavelTray, "%s", qUtf8Printable(platform.notice));
  }
  QApplication application(argc, argv);
  // Offscreen as the fallback after a display that could not be opened; when
  // chosen outright, the notice above has said so.
  if (QApplication::platformName() == QStringLiteral("offscreen") &&
      platform.platform.endsWith(";offscreen")) {
    qCWarning(sonavelTray,
              "sonavel: no display could be opened: the disc plays without windows or icon");
  }
  // No display name: on X11 Qt would append it to every window caption, and
  // the captions are the program's own. Nothing else here reads it; the tray
  // icon and accessibility go by the application name, message boxes take the
  // program's title from ApplicationInfo.
  QApplication::setApplicationName(QStringLiteral("sonavel"));
  QApplication::setQuitOnLastWindowClosed(false);
  InstallAccessibleInterfaces();

  DiscTransportCdAudioDevice device(DiscTransportCdAudioDevice::sourceFromEnvironment(),
                                    DeEmphasisSetting::fromEnvironment());
  SystemTrayNotifyIcon notifyIcon;
  LayerShellWorkArea freeWorkArea;
  QtScreenMetrics screen(freeWorkArea);
  ImmediateProcessExit processExit;
  ProgramState state;
  // Start-up opens SQLite's files several times over (the settings, the
  // registration, the disc's names): one hold keeps the library loaded for
  // all of them rather than loading and unloading it each time. It goes once
  // start-up is over; a library that cannot be loaded is told of by those who
  // use it.
  std::string sqliteUnloadable;
  std::shared_ptr<const SqliteLibrary> startupSqlite = SqliteLibrary::Load(sqliteUnloadable);
  SqliteSettingsStore settingsStore;
  DiscCatalogue catalogue(settingsStore);
  SqliteRegistryStore registryStore(SqliteRegistryStore::directoryFromEnvironment());
  QtMessageBox messageBox;
  SystemVolumeControl volumeControl;
  TerminationSignals terminationSignals;

  QtBackgroundProcess lookupHelper(OnlineDiscLookup::kMaxHelperOutputBytes,
                                   OnlineDiscLookup::kHelperTimeLimitMs);
  OnlineDiscLookup onlineLookup(
      {OnlineLookupSetting::enabledFromEnvironment(),
       OnlineDiscLookup::helperProgramFromInstallation(), OnlineCache::fromEnvironment()},
      lookupHelper,
      [](const QString& line) { qCWarning(sonavelOnline, "%s", qUtf8Printable(line)); },
      [] { return QDateTime::currentSecsSinceEpoch(); });

  tray mainWindow(TrayServices{device, notifyIcon, screen, processExit, state, catalogue,
                               registryStore, messageBox, volumeControl,
                               ApplicationInfo::current()});
  QObject::connect(
      &terminationSignals, &TerminationSignals::closeRequested, &mainWindow,
      [&mainWindow] { RunHandler("Form_Unload", [&mainWindow] { mainWindow.Form_Unload(); }); });

  MprisPlayer mediaPlayer(QDBusConnection::sessionBus(), mainWindow,
                          [&mainWindow] { mainWindow.Shutdown(); });
  mainWindow.setDesktopPlayerControl(mediaPlayer);

  mainWindow.setOnlineLookup(onlineLookup);

  mainWindow.setStartupOver([&startupSqlite] { startupSqlite.reset(); });
  mainWindow.Form_Load();
  const int exitCode = QApplication::exec();
  // The unload steps have stopped and closed the device and the sound stream;
  // nothing left needs an orderly teardown, so the process ends here at once.
  processExit.endProcess(exitCode);
}
