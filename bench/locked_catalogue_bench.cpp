// SPDX-License-Identifier: GPL-3.0-or-later
// The user-interface thread while another program holds the catalogue: the
// editor's Save on the real device and SQLite catalogue, with a second
// connection holding the write lock, once for the whole of the Save's tries
// (the failure is shown) and once let go after a second (the names are
// stored). A 5 ms timer on the thread measures the longest stretch between its
// ticks, which is the longest the thread waited; a read of the locked file is
// timed too. Then SIGTERM while a Save tries: this bench run again as a
// process of its own, the program's termination signals, its device playing
// and its editor saving against the catalogue this process holds, ended with
// SIGTERM at points spread over the Save's tries; the time from the signal to
// the process reaped, the longest of kTerminations, has a budget of 1 s. Prints one line per
// figure; ends with status 1 when a figure is over its budget or a Save did not end as it should.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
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
#include "platform/process/termination_signals.h"
#include "platform/screen/layer_shell_work_area.h"
#include "platform/screen/qt_screen_metrics.h"
#include "platform/storage/sqlite_database.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/window_slot.h"
#include "spawned_program.h"
#include "support/disc_images.h"

namespace {

constexpr int kTracks = 10;
constexpr double kWaitBudgetMs = 100;
constexpr int kTickMs = 5;
constexpr int kTerminations = 5;
constexpr double kTerminationBudgetMs = 1000;
// How far into its tries the Save is when the signal comes: at each run
// further, across the 3 s it tries for.
constexpr std::chrono::milliseconds kFirstIntoTheSave{100};
constexpr std::chrono::milliseconds kFurtherEachRun{500};
const char* const kSaveUntilTerminated = "--save-until-terminated";
const char* const kSavingLine = "saving";

// The longest stretch between two ticks of a timer on this thread.
class LongestWait {
 public:
  LongestWait() {
    ticks_.setInterval(kTickMs);
    QObject::connect(&ticks_, &QTimer::timeout, [this] {
      longestMs_ = std::max(longestMs_, static_cast<double>(since_.nsecsElapsed()) / 1e6);
      since_.restart();
    });
    since_.start();
    ticks_.start();
  }
  double longestMs() const { return longestMs_; }

 private:
  QTimer ticks_;
  QElapsedTimer since_;
  double longestMs_ = 0;
};

struct SaveOutcome {
  double longestWaitMs = 0;
  double tookMs = 0;
  bool stored = false;
  bool failureShown = false;
};

// One Save with the lock held for `holdMs` (longer than the Save tries: all
// of it), run in the event loop until the editor has stored or given up.
SaveOutcome SaveWhileLocked(BenchEditorHost& host, const QString& path, int holdMs) {
  SqliteConnection holder;
  holder.open(path, SQLITE_OPEN_READWRITE);
  holder.execute("BEGIN IMMEDIATE");
  holder.execute("UPDATE setting SET value = value");
  QTimer::singleShot(holdMs, [&holder] { holder.close(); });

  const int shownBefore = host.messages.shown;
  const int rescansBefore = host.rescans;
  info& editor = host.editor.load(static_cast<EditorHost&>(host));
  editor.i_title.setText(QStringLiteral("Saved while locked"));
  QElapsedTimer took;
  took.start();
  const LongestWait waits;
  editor.Command1_Click();
  while (host.messages.shown == shownBefore && host.rescans == rescansBefore) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  SaveOutcome outcome;
  outcome.longestWaitMs = waits.longestMs();
  outcome.tookMs = static_cast<double>(took.nsecsElapsed()) / 1e6;
  outcome.stored = host.rescans > rescansBefore;
  outcome.failureShown = host.messages.shown > shownBefore;
  if (host.editor.get() != nullptr) {
    host.editor.unload();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  holder.close();
  return outcome;
}

// The second process: plays the disc, presses Save with the catalogue held
// by the first and says so on stdout once the Save tries again, then runs the
// event loop until a termination signal ends it, as the program does.
int SaveUntilTerminated(const QString& cue, const QString& path) {
  const TerminationSignals terminationSignals;
  DiscTransportCdAudioDevice device(cue);
  openAsTheProgramDoes(device);
  device.setCommand(QStringLiteral("play"));
  SqliteSettingsStore store(path);
  DiscCatalogue catalogue(store);
  BenchEditorHost host(device, catalogue);
  info& editor = host.editor.load(static_cast<EditorHost&>(host));
  editor.show();
  editor.i_title.setText(QStringLiteral("Saved while ended"));
  editor.Command1_Click();
  if (!editor.saveRetry.isActive()) {
    return 1;  // it did not find the catalogue held
  }
  std::printf("%s\n", kSavingLine);
  std::fflush(stdout);
  QApplication::exec();
  return host.messages.shown == 0 ? 0 : 1;
}

// Milliseconds from SIGTERM to the second process reaped, sent while its Save
// tries against the catalogue this process holds.
double TerminationWhileSaving(const char* self, const QString& cue, const QString& path,
                              std::chrono::milliseconds intoTheSave) {
  SqliteConnection holder;
  holder.open(path, SQLITE_OPEN_READWRITE);
  holder.execute("BEGIN IMMEDIATE");
  holder.execute("UPDATE setting SET value = value");
  SpawnedProgram saving({self, kSaveUntilTerminated, cue.toStdString(), path.toStdString()}, {},
                        SpawnedProgram::Output::kPipe);
  if (!saving.waitForLine(kSavingLine, std::chrono::seconds(20))) {
    throw std::runtime_error("the second process's Save never tried again");
  }
  std::this_thread::sleep_for(intoTheSave);
  if (!saving.running()) {
    throw std::runtime_error("the second process ended before the signal");
  }
  const auto sent = std::chrono::steady_clock::now();
  ::kill(saving.pid(), SIGTERM);
  while (saving.running()) {
    if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(20)) {
      throw std::runtime_error("the second process did not end on SIGTERM");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double tookMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
  // Its last words: a failure shown means the Save had given up before the
  // signal came, and this run measured no Save.
  std::string rest;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(saving.output(), buffer, sizeof buffer)) > 0) {
    rest.append(buffer, static_cast<std::size_t>(got));
  }
  if (rest.find("save failed") != std::string::npos) {
    throw std::runtime_error("the second process's Save had given up before the signal");
  }
  return tookMs;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], kSaveUntilTerminated) == 0) {
    return SaveUntilTerminated(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  QTemporaryDir folder;
  const QString cue = folder.filePath(QStringLiteral("bench.cue"));
  if (!folder.isValid() || !makeBenchDisc(cue, kTracks)) {
    std::printf("locked catalogue: cannot generate the image\n");
    return 1;
  }
  DiscTransportCdAudioDevice device(cue);
  openAsTheProgramDoes(device);

  const QString path = folder.filePath(QStringLiteral("sonavel/settings.sqlite3"));
  SqliteSettingsStore store(path);
  DiscCatalogue catalogue(store);
  const QString disc = DiscId(device.Length());
  catalogue.WriteDiscValue(disc, QStringLiteral("TITLE"), QStringLiteral("before"));
  BenchEditorHost host(device, catalogue);

  const SaveOutcome heldThroughout = SaveWhileLocked(host, path, 10000);
  const SaveOutcome letGo = SaveWhileLocked(host, path, 1000);
  const bool ended = heldThroughout.failureShown && !heldThroughout.stored && letGo.stored &&
                     !letGo.failureShown &&
                     catalogue.ReadDiscValue(disc, QStringLiteral("TITLE"), QString()) ==
                         QStringLiteral("Saved while locked");
  std::printf("locked catalogue: held throughout, the failure shown: %s; let go, stored: %s\n",
              heldThroughout.failureShown ? "yes" : "no", letGo.stored ? "yes" : "no");

  // A read of the file while it is held, as the scan and the panel read.
  SqliteConnection holder;
  holder.open(path, SQLITE_OPEN_READWRITE);
  holder.execute("PRAGMA locking_mode = EXCLUSIVE");
  holder.execute("BEGIN EXCLUSIVE");
  holder.execute("UPDATE setting SET value = value");
  SqliteSettingsStore reader(path);
  QElapsedTimer read;
  read.start();
  reader.read(QStringLiteral("TEMBRA"), disc, QStringLiteral("TITLE"));
  const double readMs = static_cast<double>(read.nsecsElapsed()) / 1e6;
  holder.close();

  std::vector<double> terminations;
  try {
    for (int run = 0; run < kTerminations; ++run) {
      terminations.push_back(
          TerminationWhileSaving(argv[0], cue, path, kFirstIntoTheSave + run * kFurtherEachRun));
    }
  } catch (const std::exception& error) {
    std::printf("locked catalogue: %s\n", error.what());
    return 1;
  }
  std::printf(
      "locked catalogue: SIGTERM to the end while a Save tries, sent %lld ms into it and "
      "%lld ms later at each run (ms):",
      static_cast<long long>(kFirstIntoTheSave.count()),
      static_cast<long long>(kFurtherEachRun.count()));
  for (const double each : terminations) {
    std::printf(" %.1f", each);
  }
  std::printf("\n");

  BudgetReport report;
  report.under("SIGTERM to the end while a Save tries, longest",
               *std::max_element(terminations.begin(), terminations.end()), kTerminationBudgetMs,
               "ms");
  report.under("UI thread's longest wait, Save with the catalogue held throughout",
               heldThroughout.longestWaitMs, kWaitBudgetMs, "ms");
  report.under("UI thread's longest wait, Save with the catalogue let go after 1 s",
               letGo.longestWaitMs, kWaitBudgetMs, "ms");
  report.under("a read of the held catalogue", readMs, kWaitBudgetMs, "ms");
  report.info("Save to its failure, catalogue held throughout", heldThroughout.tookMs, "let go",
              letGo.tookMs, "ms");
  const int status = report.finish();
  return ended ? status : 1;
}
