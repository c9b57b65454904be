// SPDX-License-Identifier: GPL-3.0-or-later
// Memory over many openings of the panel, the editor and the track menu. The
// panel and the editor: the real windows on the real device over a generated
// image, with a SQLite catalogue, on the platform the bench runs on. The track
// menu: the program itself on the test desktop of run-benchmarks, its menu
// popped up by a right click on its icon in the tray host and closed with
// Escape, as a user does. After 100 openings of each (fonts, styles and caches
// warm), 1,000 more; what the resident memory grew by in those 1,000 is
// printed per opening, for each window. Ends with status 1 when one is over
// its budget.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "bench_disc.h"
#include "bench_players.h"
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
#include "spawned_program.h"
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

long ResidentKb(const std::string& process = "self") {
  std::ifstream status("/proc/" + process + "/status");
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

// Opens and unloads a window `count` times, as a user would, letting the
// event loop run and the window be deleted each time.
template <typename Window, typename Host>
void OpenEach(WindowSlot<Window>& slot, Host& host, int count) {
  for (int each = 0; each < count; ++each) {
    slot.load(host).show();
    QCoreApplication::processEvents();
    slot.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// What resident memory grew by, per opening, over `kOpenings` openings after
// `kWarmOpenings`; `open` opens and closes the window once.
struct Growth {
  long beforeKb = 0;
  long afterKb = 0;
  double perOpeningKb() const { return static_cast<double>(afterKb - beforeKb) / kOpenings; }
};

Growth Measure(const std::function<void()>& open, const std::function<long()>& residentKb) {
  for (int each = 0; each < kWarmOpenings; ++each) {
    open();
  }
  Growth growth;
  growth.beforeKb = residentKb();
  for (int each = 0; each < kOpenings; ++each) {
    open();
  }
  growth.afterKb = residentKb();
  return growth;
}

// The standard output of a desktop tool; it must end within 5 s.
QString Output(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(5000)) {
    throw std::runtime_error(tool.toStdString() + " did not answer");
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Waits up to `limitMs` for `condition`, asking the desktop again at once:
// the tools' own start is the pace.
bool Within(const std::function<bool()>& condition, qint64 limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.hasExpired(limitMs)) {
      return false;
    }
  }
  return true;
}

void WaitFor(const std::function<bool()>& condition, const char* what) {
  if (!Within(condition, 10000)) {
    throw std::runtime_error(what);
  }
}

// Whether a window of the program stands mapped on the screen: the icon lives
// inside the tray host and is not one of them; the menu, when open, is.
bool ProgramWindowShown() {
  return !Output(QStringLiteral("xdotool"),
                 {"search", "--maxdepth", "1", "--onlyvisible", "--class", "sonavel"})
              .trimmed()
              .isEmpty();
}

// The middle of the program's icon in the tray host (trayer), once it is there.
QString IconMiddle() {
  QString middle;
  WaitFor(
      [&middle] {
        const QString host = Output(QStringLiteral("xdotool"), {"search", "--classname", "panel"})
                                 .section('\n', 0, 0);
        if (host.isEmpty()) {
          return false;
        }
        const QRegularExpressionMatch icon =
            QRegularExpression(QStringLiteral("^\\s*(0x[0-9a-f]+) \"sonavel\""),
                               QRegularExpression::MultilineOption)
                .match(Output(QStringLiteral("xwininfo"), {"-tree", "-id", host}));
        if (!icon.hasMatch()) {
          return false;
        }
        const QString info = Output(QStringLiteral("xwininfo"), {"-id", icon.captured(1)});
        const auto field = [&info](const char* name) {
          return QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"))
              .match(info)
              .captured(1)
              .toInt();
        };
        middle = QStringLiteral("%1 %2")
                     .arg(field("Absolute upper-left X") + field("Width") / 2)
                     .arg(field("Absolute upper-left Y") + field("Height") / 2);
        return true;
      },
      "the program's icon never came into the tray host");
  return middle;
}

// The track menu of the program itself, popped up with a right click on its
// icon and closed with Escape, each time waited for on the screen.
Growth MeasureTrackMenu(const QTemporaryDir& folder, int& unanswered) {
  bench_players::requireServerAndDesktop("window_openings_bench");
  const std::filesystem::path work = folder.path().toStdString();
  const bench_players::Disc disc = bench_players::makeDisc(work, "menu", kTracks, 20000, 1);
  SpawnedProgram program({SONAVEL_BINARY}, bench_players::sonavelEnvironment(disc, work / "menu"));
  const QStringList middle = IconMiddle().split(' ');
  const std::string process = std::to_string(program.pid());
  // A right click that comes while the program still ends the last menu
  // (or, at first, before start-up's scan has built it) opens nothing, as
  // for a user: it is clicked again, and counted.
  const auto openMenu = [&middle, &unanswered] {
    for (int click = 0; click < 20; ++click) {
      WaitFor([] { return !ProgramWindowShown(); }, "a window of the program stayed");
      Output(QStringLiteral("xdotool"), {"mousemove", middle[0], middle[1], "click", "3"});
      if (Within(ProgramWindowShown, 300)) {
        return;
      }
      ++unanswered;
    }
    throw std::runtime_error("no track menu after 20 right clicks on the icon");
  };
  const auto openAndClose = [&openMenu] {
    openMenu();
    Output(QStringLiteral("xdotool"), {"key", "Escape"});
    WaitFor([] { return !ProgramWindowShown(); }, "the track menu stayed after Escape");
  };
  openAndClose();
  unanswered = 0;
  return Measure(openAndClose, [&process] { return ResidentKb(process); });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const QString cue = folder.filePath(QStringLiteral("bench.cue"));
  if (!folder.isValid() || !makeBenchDisc(cue, kTracks)) {
    std::printf("window openings: cannot generate the image\n");
    return 1;
  }
  DiscTransportCdAudioDevice device(cue);
  openAsTheProgramDoes(device);
  SqliteSettingsStore store(folder.filePath(QStringLiteral("sonavel/settings.sqlite3")));
  DiscCatalogue catalogue(store);
  BenchHost host(device, catalogue);

  Growth menu;
  int unansweredClicks = 0;
  try {
    menu = MeasureTrackMenu(folder, unansweredClicks);
  } catch (const std::exception& error) {
    std::printf("window openings: %s\n", error.what());
    return 1;
  }
  const auto self = [] { return ResidentKb(); };
  const Growth panel =
      Measure([&host] { OpenEach(host.panel, static_cast<PanelHost&>(host), 1); }, self);
  const Growth editor =
      Measure([&host] { OpenEach(host.editor, static_cast<EditorHost&>(host), 1); }, self);

  BudgetReport report;
  const struct {
    const char* window;
    const Growth& growth;
  } windows[] = {{"the panel", panel}, {"the editor", editor}, {"the track menu", menu}};
  for (const auto& each : windows) {
    std::printf("window openings: %s, resident %ld kB after %d openings, %ld kB after %d more\n",
                each.window, each.growth.beforeKb, kWarmOpenings, each.growth.afterKb, kOpenings);
    report.under(std::string("resident memory grown per opening of ") + each.window,
                 each.growth.perOpeningKb(), kGrowthBudgetKb, "kB");
  }
  std::printf("window openings: right clicks on the icon that opened no menu: %d\n",
              unansweredClicks);
  return report.finish();
}
