// SPDX-License-Identifier: GPL-3.0-or-later
// The disc scan: Timer2's handler measures every track, fills TrackLengths,
// writes the track menu and starts track 1, while the progress window counts.

#include <QScopeGuard>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/program_state.h"
#include "app/status.h"
#include "app/tray.h"
#include "catalogue/disc_catalogue.h"
#include "catalogue/disc_names.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/command_words.h"
#include "cdaudio/navigation/track_navigation.h"
#include "common/number_text.h"
#include "platform/process/desktop_player_control.h"
#include "platform/screen/screen_metrics.h"
#include "platform/widgets/paced_repaint.h"
#include "platform/widgets/show_on_screen.h"

namespace {

const QString kSeparator = QStringLiteral("-");
const QString kFieldGap = QStringLiteral("  -  ");
// How long the scan gives the window system to put its window on the screen.
constexpr std::chrono::milliseconds kProgressShowLimit{500};

}  // namespace

void tray::Timer2_Timer() {
  // The scan lets the window system show its window before it measures; a
  // call of the scan's that was waiting then (start-up's, say) finds it running.
  if (scanRunning_) {
    return;
  }
  scanRunning_ = true;
  const auto scanEnded = qScopeGuard([this] { scanRunning_ = false; });
  try {
    scanDiscAndBuildMenu();
  } catch (const std::exception& failure) {
    // Timer2 stays enabled and the scan is tried again, but once a second: a
    // drive without a disc would otherwise flash the progress window and fill
    // stderr ten times a second. Only the first failure is passed on.
    Timer2.setInterval(kTimer2RetryIntervalMs);
    if (scanFailing_) {
      return;
    }
    scanFailing_ = true;
    throw std::runtime_error(std::string(failure.what()) +
                             "; the scan is tried again every second, quietly until it succeeds");
  }
  scanFailing_ = false;
  Timer2.setInterval(kTimer2IntervalMs);
}

QString tray::trackMenuLine(int32_t k, const QString& name, int32_t lengthMs) {
  return NumberText(k) + kFieldGap + name + kFieldGap + FormatTrackTime(lengthMs);
}

void tray::scanDiscAndBuildMenu() {
  DiscCatalogue& catalogue = services_.catalogue;
  const QString discId = i_id.text();

  // Show the progress window. It goes away with the scan, also when a step
  // fails; Timer2 then stays enabled and the scan runs again.
  status& progress = statusWindow.load(services_.screen, services_.application);
  const auto unloadProgress = qScopeGuard([this] { statusWindow.unload(); });
  ShowOnScreen(progress, kProgressShowLimit);

  // The bar counts the tracks.
  const int32_t trackCount = MMControl1.Tracks();
  progress.ProgressBar1.setMin(0);
  progress.ProgressBar1.setMax(static_cast<float>(trackCount));

  // Menu items 1 to n + 4 until the menu counts as built; an item left from a
  // scan that failed half-way is kept.
  if (!services_.state.MenuBuilt) {
    for (int index = 1; index <= trackCount + 4; ++index) {
      if (index >= Menu.count()) {
        Menu.loadItem(index);
      }
    }
  }

  // A line is shown whole up to half the work area's width and cut in its
  // middle beyond, so that the menu always fits the screen with the track
  // number and length in view.
  Menu.setCaptionWidth(services_.screen.pixelsX(services_.screen.workAreaTwips().width() / 2.0));

  // Title, artist and the separator under them: saved names, else the disc's
  // own, else those found online.
  tellOnlineLookupOfDisc();
  const DiscNames names(catalogue, discId, MMControl1.CdText());
  Menu.setCaption(0, names.title());
  Menu.setCaption(1, names.artist());
  Menu.setCaption(2, kSeparator);
  namesWaitForTheCatalogue_ = catalogue.storeWasLocked();
  ticksUntilCatalogueRead_ = kLockedCatalogueTicks;

  // The sound server and the desktop's player widgets hear the names afresh.
  soundNamedTrack_.clear();
  if (desktopControl_ != nullptr) {
    desktopControl_->namesChanged();
  }

  // Nothing plays while the tracks are measured.
  MMControl1.setCommand(CommandWord::kStop);

  // Each track: step to it, count it, write its line, keep its length. The
  // window is drawn anew as often as measuring the tracks leaves time for.
  PacedRepaint progressRepaint(progress);
  for (int32_t k = 1; k <= trackCount; ++k) {
    SeekTrack(MMControl1, static_cast<int16_t>(k), services_.state.walkFailures);
    progress.ProgressBar1.setValue(static_cast<float>(k));
    progressRepaint.step();
    Menu.setCaption(k + 2, trackMenuLine(k, names.track(k), MMControl1.TrackLength()));
    // A disc reporting more than 100 tracks: their lengths have no entry, the
    // menu still gets every line.
    const int32_t length = MMControl1.TrackLength();
    if (k <= TrackLengths::kLastIndex) {
      services_.state.trackLengths.set(k, length);
    }
  }

  // The closing lines; the scan is done and its window goes.
  Menu.setCaption(trackCount + 3, kSeparator);
  Menu.setCaption(trackCount + 4, QStringLiteral("Stop Playing"));
  Timer2.stop();
  statusWindow.unload();

  // The names are read: the store lets SQLite go before the sound starts, so
  // that the program never holds the memory of both at once; so does what
  // held it for all of start-up.
  catalogue.closeStore();
  tellStartupOver();

  // Track 1 plays.
  PlayTrack(MMControl1, 1, services_.state.walkFailures);
}
