// SPDX-License-Identifier: GPL-3.0-or-later
// Memory over many openings of the panel and the editor: the real windows on
// the real device over a generated image, with a SQLite catalogue, on the
// platform the bench runs on. After 100 openings of each (fonts, styles and
// caches warm), 1,000 more; what the process's resident memory grew by in
// those 1,000 is printed per opening. Ends with status 1 when it is over its
// budget.

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "budget_report.h"
#include "catalogue/disc_catalogue.h"
#include "catalogue/editor_host.h"
#include "catalogue/info.h"
#include "catalogue/sqlite_settings_store.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/navigation/track_lengths.h"
#include "cdaudio/navigation/walk_failure_report.h"
#include "common/disc_id.h"
#include "platform/process/volume_control.h"
#include "platform/screen/layer_shell_work_area.h"
#include "platform/screen/qt_screen_metrics.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/window_slot.h"
#include "support/disc_images.h"
#include "windows/more.h"
#include "windows/panel_host.h"

namespace {

constexpr int kTracks = 12;
constexpr int kWarmOpenings = 100;
constexpr int kOpenings = 1000;
// Per opening, across the 1,000: well under the 1.3 kB an opening once cost.
constexpr double kGrowthBudgetKb = 0.25;

class SilentMessageBox : public MessageBox {
 public:
  void showOk(const QString&, const QString&) override {}
};

class NoVolumeControl : public VolumeControl {
 public:
  bool start() override { return false; }
};

// What the program's main window gives both windows; their actions only
// unload them.
class BenchHost : public PanelHost, public EditorHost {
 public:
  BenchHost(CdAudioDevice& device, DiscCatalogue& catalogue)
      : device_(device), catalogue_(catalogue) {}

  CdAudioDevice& device() override { return device_; }
  QString discIdText() const override { return DiscId(device_.Length()); }
  QString currentTrackText() const override { return QStringLiteral(" 1"); }
  const TrackLengths& trackLengths() const override { return lengths_; }
  const ScreenMetrics& screen() const override { return screen_; }
  VolumeControl& volumeControl() override { return volume_; }
  void openInfoEditor() override {}
  void unloadPanel() override { panel.unload(); }
  void showPanel() override {}
  void popUpTrackMenu(const QPoint&) override {}

  WalkFailureReport& walkFailures() override { return walks_; }
  DiscCatalogue& catalogue() override { return catalogue_; }
  MessageBox& messageBox() override { return messages_; }
  QString programTitle() const override { return QStringLiteral("Sonavel"); }
  void rescanDisc() override {}
  void unloadEditor(const info& window) override {
    if (editor.get() == &window) {
      editor.unload();
    }
  }

  WindowSlot<more> panel;
  WindowSlot<info> editor;

 private:
  CdAudioDevice& device_;
  DiscCatalogue& catalogue_;
  TrackLengths lengths_;
  WalkFailureReport walks_;
  SilentMessageBox messages_;
  NoVolumeControl volume_;
  LayerShellWorkArea freeWorkArea_;
  QtScreenMetrics screen_{freeWorkArea_};
};

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return 0;
}

// Opens and unloads each window `count` times, as a user would, letting the
// event loop run and the windows be deleted each time.
void OpenEach(BenchHost& host, int count) {
  for (int each = 0; each < count; ++each) {
    host.panel.load(static_cast<PanelHost&>(host)).show();
    QCoreApplication::processEvents();
    host.panel.unload();
    host.editor.load(static_cast<EditorHost&>(host)).show();
    QCoreApplication::processEvents();
    host.editor.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const QString cue = folder.filePath(QStringLiteral("bench.cue"));
  QStringList arguments{"--out", cue};
  for (int k = 1; k <= kTracks; ++k) {
    arguments << "--track-ms" << QString::number(1000 + 10 * k);
  }
  if (!folder.isValid() || DiscImages::runGenerator(arguments).exitCode != 0) {
    std::printf("window openings: cannot generate the image\n");
    return 1;
  }
  DiscTransportCdAudioDevice device(cue);
  device.setDeviceType(QStringLiteral("CdAudio"));
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  SqliteSettingsStore store(folder.filePath(QStringLiteral("sonavel/settings.sqlite3")));
  DiscCatalogue catalogue(store);
  BenchHost host(device, catalogue);

  OpenEach(host, kWarmOpenings);
  const long before = ResidentKb();
  OpenEach(host, kOpenings);
  const long after = ResidentKb();
  std::printf("window openings: resident %ld kB after %d openings of each, %ld kB after %d more\n",
              before, kWarmOpenings, after, kOpenings);

  BudgetReport report;
  report.under("resident memory grown per opening of the panel and the editor",
               static_cast<double>(after - before) / kOpenings, kGrowthBudgetKb, "kB");
  return report.finish();
}
