// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <numeric>
#include <vector>

#include "catalogue/disc_catalogue.h"
#include "catalogue/editor_host.h"
#include "catalogue/info.h"
#include "cdaudio/navigation/track_lengths.h"
#include "cdaudio/navigation/walk_failure_report.h"
#include "common/disc_id.h"
#include "fakes/fake_cd_audio_device.h"
#include "fakes/fake_screen_metrics.h"
#include "fakes/memory_settings_store.h"
#include "fakes/recording_message_box.h"
#include "fakes/recording_volume_control.h"
#include "mpris/mpris_player_host.h"
#include "platform/widgets/window_slot.h"
#include "windows/more.h"
#include "windows/panel_host.h"

namespace fakes {

// A host for the panel and the editor without the program's main window: the
// windows' own behaviour, tested on its own. It keeps the disc id and the
// current track as plain texts and counts the actions the windows ask for.
class FakeWindowHost : public PanelHost, public EditorHost, public MprisPlayerHost {
 public:
  explicit FakeWindowHost(std::vector<int32_t> trackLengthsMs = {60000, 252000, 40000})
      : fakeDevice(trackLengthsMs),
        discId(DiscId(std::accumulate(trackLengthsMs.begin(), trackLengthsMs.end(), 0))) {
    for (size_t k = 1; k <= trackLengthsMs.size(); ++k) {
      lengths.set(static_cast<int>(k), trackLengthsMs[k - 1]);
    }
  }
  ~FakeWindowHost() override {
    panel.unload();
    editor.unload();
  }

  more& loadPanel() { return panel.load(static_cast<PanelHost&>(*this)); }
  info& loadEditor() { return editor.load(static_cast<EditorHost&>(*this)); }

  CdAudioDevice& device() override { return fakeDevice; }
  QString discIdText() const override { return discId; }
  QString currentTrackText() const override { return trackText; }
  DiscCatalogue& catalogue() override { return discCatalogue; }
  const TrackLengths& trackLengths() const override { return lengths; }
  bool tracksBeingMeasured() const override { return measuring; }
  const ScreenMetrics& screen() const override { return screenMetrics; }
  VolumeControl& volumeControl() override { return mixer; }
  WalkFailureReport& walkFailures() override { return walks; }
  MessageBox& messageBox() override { return messages; }
  QString programTitle() const override { return QStringLiteral("Sonavel"); }
  void openInfoEditor() override { ++editorOpenings; }
  void rescanDisc() override { ++rescans; }
  void unloadPanel() override { panel.unload(); }
  void showPanel() override { ++panelShowings; }
  void popUpTrackMenu(const QPoint& globalPosition) override {
    menuPositions.push_back(globalPosition);
  }
  void unloadEditor(const info& window) override {
    if (editor.get() == &window) {
      editor.unload();
    }
  }

  FakeCdAudioDevice fakeDevice;
  MemorySettingsStore store;
  DiscCatalogue discCatalogue{store};
  TrackLengths lengths;
  WalkFailureReport walks;
  FakeScreenMetrics screenMetrics;
  RecordingVolumeControl mixer;
  RecordingMessageBox messages;
  QString discId;
  QString trackText = QStringLiteral("0");
  bool measuring = false;
  int editorOpenings = 0;
  int rescans = 0;
  int panelShowings = 0;
  std::vector<QPoint> menuPositions;
  WindowSlot<more> panel;
  WindowSlot<info> editor;
};

}  // namespace fakes
