// SPDX-License-Identifier: GPL-3.0-or-later
// Times the track walk on the real device over a generated 99-track image and
// reads from the disc catalogue. Prints one line per figure; ends with status 1
// when a figure is over its budget.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_disc.h"
#include "budget_report.h"
#include "catalogue/disc_catalogue.h"
#include "catalogue/sqlite_settings_store.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/navigation/track_navigation.h"
#include "common/number_text.h"
#include "platform/storage/sqlite_database.h"
#include "support/disc_images.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kTracks = 99;
constexpr int kWalkRuns = 20;
constexpr int kReads = 10'000;
constexpr double kWalkBudgetUs = 5'000;
constexpr double kReadBudgetUs = 50;
constexpr double kLockedDiscBudgetUs = 100'000;

double TimeUs(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return Micros(Clock::now() - start).count();
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Each Bench* function prints its figures into `report` and returns false when
// the work itself went wrong.
bool BenchWalks(const QTemporaryDir& folder, BudgetReport& report) {
  const QString cue = folder.filePath(QStringLiteral("bench99.cue"));
  if (!makeBenchDisc(cue, kTracks)) {
    std::printf("walk: cannot generate the 99-track image\n");
    return false;
  }
  DiscTransportCdAudioDevice device(cue);
  openAsTheProgramDoes(device);
  if (device.Tracks() != kTracks) {
    std::printf("walk: the image has %d tracks, not %d\n", device.Tracks(), kTracks);
    return false;
  }
  WalkFailureReport walkFailures;
  std::vector<double> down;
  std::vector<double> up;
  for (int run = 0; run < kWalkRuns; ++run) {
    up.push_back(TimeUs([&] { SeekTrack(device, kTracks, walkFailures); }));
    down.push_back(TimeUs([&] { SeekTrack(device, 1, walkFailures); }));
  }
  if (device.Track() != 1) {
    std::printf("walk: the device ended on track %d, not 1\n", device.Track());
    return false;
  }
  std::printf("walk: median of %d runs on the real device\n", kWalkRuns);
  report.under("walk from track 99 to track 1", Median(down), kWalkBudgetUs, "us");
  report.under("walk from track 1 to track 99", Median(up), kWalkBudgetUs, "us");

  // Without a disc the walk runs to its bound; it must still end at once. Its
  // stderr line comes once, at the first of these walks.
  DiscTransportCdAudioDevice empty(folder.filePath(QStringLiteral("missing.cue")));
  openAsTheProgramDoes(empty);
  std::vector<double> bounded;
  for (int run = 0; run < kWalkRuns; ++run) {
    bounded.push_back(TimeUs([&] { SeekTrack(empty, 1, walkFailures); }));
  }
  report.under("walk to track 1 without a disc (to the bound)", Median(bounded), kWalkBudgetUs,
               "us");
  return true;
}

// A disc scan's reads while another running copy holds the catalogue's lock:
// each read gives its default, and together they must not hold up the user.
bool BenchLockedCatalogue(const QString& path, const QString& disc,
                          const std::vector<QString>& keys, BudgetReport& report) {
  SqliteConnection holder;
  const int opened = holder.open(path, SQLITE_OPEN_READWRITE);
  if (opened != SQLITE_OK || holder.execute("BEGIN EXCLUSIVE") != SQLITE_OK) {
    std::printf("locked catalogue: cannot take the lock: %s\n",
                holder.errorMessage(opened).c_str());
    return false;
  }
  SqliteSettingsStore store(path);
  DiscCatalogue catalogue(store);
  size_t defaults = 0;
  // The store says once on stderr that it cannot read; that line is expected.
  const double scanUs = TimeUs([&] {
    for (const QString& key : keys) {
      defaults += catalogue.ReadDiscValue(disc, key, "-") == QStringLiteral("-") ? 1U : 0U;
    }
  });
  std::printf("locked catalogue: %zu reads, %zu of them gave the default\n", keys.size(), defaults);
  report.under("99-track disc's names, catalogue locked", scanUs, kLockedDiscBudgetUs, "us");
  return defaults == keys.size();
}

bool BenchCatalogue(const QTemporaryDir& folder, BudgetReport& report) {
  SqliteSettingsStore store(folder.filePath(QStringLiteral("sonavel/settings.sqlite3")));
  DiscCatalogue catalogue(store);
  const QString disc = NumberText(2'841'560);
  std::vector<QString> keys{QStringLiteral("TITLE"), QStringLiteral("ARTIST")};
  for (int k = 1; k <= kTracks; ++k) {
    keys.push_back(NumberText(k));
  }
  const double writeUs = TimeUs([&] {
    for (const QString& key : keys) {
      catalogue.WriteDiscValue(disc, key, QStringLiteral("Name of ") + key);
    }
  });
  std::printf("catalogue: %zu writes, %.1f us per write (no budget)\n", keys.size(),
              writeUs / static_cast<double>(keys.size()));

  size_t found = 0;
  const double readUs = TimeUs([&] {
    for (int i = 0; i < kReads; ++i) {
      // Every third read asks for a track the disc has no name for.
      const QString& key = keys[static_cast<size_t>(i) % keys.size()];
      const QString value = catalogue.ReadDiscValue(disc, i % 3 == 0 ? key + "x" : key, "-");
      found += value != QStringLiteral("-") ? 1U : 0U;
    }
  });
  std::printf("catalogue: %d reads, %zu of them stored values\n", kReads, found);
  report.under("catalogue read, per read", readUs / kReads, kReadBudgetUs, "us");
  return BenchLockedCatalogue(store.path(), disc, keys, report);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::printf("cannot make a temporary folder\n");
    return 1;
  }
  BudgetReport report;
  const bool walked = BenchWalks(folder, report);
  const bool read = BenchCatalogue(folder, report);
  const int status = report.finish();
  return walked && read ? status : 1;
}
