// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/program_state.h"
#include "app/tray.h"
#include "catalogue/disc_catalogue.h"
#include "fakes/fake_cd_audio_device.h"
#include "fakes/fake_notify_icon.h"
#include "fakes/fake_screen_metrics.h"
#include "fakes/memory_settings_store.h"
#include "fakes/recording_message_box.h"
#include "fakes/recording_process_exit.h"
#include "fakes/recording_volume_control.h"
#include "registry/sqlite_registry_store.h"

namespace fakes {

// A tray window wired to stand-ins for every service it uses.
struct TrayHarness {
  explicit TrayHarness(std::vector<int32_t> trackLengthsMs = {})
      : device(std::move(trackLengthsMs)) {
    application.title = QStringLiteral("Sonavel");
    application.programBaseName = QStringLiteral("sonavel");
    application.programFolder = QStringLiteral("/opt/sonavel");
    application.versionMajor = 1;
    window = std::make_unique<tray>(TrayServices{device, notifyIcon, screen, processExit, state,
                                                 catalogue, registry, messageBox, volumeControl,
                                                 application});
  }

  FakeCdAudioDevice device;
  FakeNotifyIcon notifyIcon;
  FakeScreenMetrics screen;
  RecordingProcessExit processExit;
  ProgramState state;
  MemorySettingsStore store;
  DiscCatalogue catalogue{store};
  QTemporaryDir registryFolder;
  SqliteRegistryStore registry{registryFolder.path()};
  RecordingMessageBox messageBox;
  RecordingVolumeControl volumeControl;
  ApplicationInfo application;
  std::unique_ptr<tray> window;
};

}  // namespace fakes
