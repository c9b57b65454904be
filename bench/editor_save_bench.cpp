// SPDX-License-Identifier: GPL-3.0-or-later
// Times the CD information editor's Save of a 99-track disc: the editor on the
// real device over a generated 99-track image, writing into a SQLite catalogue
// file. Prints one line per figure; ends with status 1 when a figure is over
// its budget.

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_disc.h"
#include "bench_editor_host.h"
#include "budget_report.h"
#include "catalogue/disc_catalogue.h"
#include "catalogue/editor_host.h"
#include "catalogue/info.h"
#include "catalogue/sqlite_settings_store.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/navigation/walk_failure_report.h"
#include "common/disc_id.h"
#include "common/number_text.h"
#include "platform/screen/layer_shell_work_area.h"
#include "platform/screen/qt_screen_metrics.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/window_slot.h"
#include "support/disc_images.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kTracks = 99;
constexpr int kSaves = 21;
constexpr double kSaveBudgetMs = 50;

double TimeMs(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return Millis(Clock::now() - start).count();
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The editor opened on the disc, every name typed anew for save `run`.
info& OpenWithNewNames(BenchEditorHost& host, int run) {
  info& editor = host.editor.load(static_cast<EditorHost&>(host));
  const QString suffix = QStringLiteral(" (%1)").arg(run);
  editor.i_title.setText(QStringLiteral("Title") + suffix);
  editor.i_artist.setText(QStringLiteral("Artist") + suffix);
  for (int i = 0; i < editor.List1.count(); ++i) {
    editor.List1.item(i)->setText(QStringLiteral("Track ") + NumberText(i + 1) + suffix);
  }
  return editor;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::printf("cannot make a temporary folder\n");
    return 1;
  }
  const QString cue = folder.filePath(QStringLiteral("bench99.cue"));
  if (!makeBenchDisc(cue, kTracks)) {
    std::printf("editor save: cannot generate the 99-track image\n");
    return 1;
  }
  DiscTransportCdAudioDevice device(cue);
  openAsTheProgramDoes(device);
  if (device.Tracks() != kTracks) {
    std::printf("editor save: the image has %d tracks, not %d\n", device.Tracks(), kTracks);
    return 1;
  }

  SqliteSettingsStore store(folder.filePath(QStringLiteral("sonavel/settings.sqlite3")));
  DiscCatalogue catalogue(store);
  BenchEditorHost host(device, catalogue);
  std::vector<double> saves;
  for (int run = 0; run < kSaves; ++run) {
    info& editor = OpenWithNewNames(host, run);
    saves.push_back(TimeMs([&] { editor.Command1_Click(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const QString disc = DiscId(device.Length());
  const QString lastTrack = catalogue.ReadDiscValue(disc, NumberText(kTracks), QString());
  const bool saved =
      host.messages.shown == 0 && host.rescans == kSaves &&
      lastTrack == QStringLiteral("Track %1 (%2)").arg(NumberText(kTracks)).arg(kSaves - 1);
  std::printf("editor save: %d saves of %d names each, the last stored: %s\n", kSaves, kTracks + 2,
              saved ? "yes" : "no");

  // What the same names cost when each is its own transaction, as the save
  // once stored them.
  std::vector<double> oneByOne;
  for (int run = 0; run < kSaves; ++run) {
    oneByOne.push_back(TimeMs([&] {
      catalogue.WriteDiscValue(disc, QStringLiteral("TITLE"), QStringLiteral("t%1").arg(run));
      catalogue.WriteDiscValue(disc, QStringLiteral("ARTIST"), QStringLiteral("a%1").arg(run));
      for (int k = 1; k <= kTracks; ++k) {
        catalogue.WriteDiscValue(disc, NumberText(k), QStringLiteral("n%1").arg(run));
      }
    }));
  }

  BudgetReport report;
  report.under("editor Save of a 99-track disc, median", Median(saves), kSaveBudgetMs, "ms");
  report.info("editor Save of a 99-track disc, slowest",
              *std::max_element(saves.begin(), saves.end()), "median", Median(saves), "ms");
  report.info("the same names, one transaction each, median", Median(oneByOne), "editor Save",
              Median(saves), "ms");
  const int status = report.finish();
  return saved ? status : 1;
}
