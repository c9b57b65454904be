// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QWindow>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "common/number_text.h"
#include "fakes/accessible_reading.h"
#include "fakes/tray_harness.h"

using fakes::DeviceRead;
using fakes::TrayHarness;

namespace {

struct BarReading {
  float min;
  float max;
  float value;
};

// Runs a scan on a loaded tray and records the progress bar at every track
// length read, that is once the bar shows the track being measured.
std::vector<BarReading> scanRecordingTheBar(TrayHarness& harness) {
  std::vector<BarReading> readings;
  harness.device.onRead = [&](DeviceRead read) {
    status* progress = harness.window->statusWindow.get();
    if (read == DeviceRead::TrackLength && progress != nullptr) {
      readings.push_back({progress->ProgressBar1.Min(), progress->ProgressBar1.Max(),
                          progress->ProgressBar1.Value()});
    }
  };
  harness.window->Timer2_Timer();
  harness.device.onRead = nullptr;
  return readings;
}

// Counts the paint events of the window named `name`, wherever it is.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QString name) : name_(std::move(name)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->objectName() == name_) {
      ++count;
    }
    return false;
  }

 private:
  QString name_;
};

QStringList captions(tray& window) {
  QStringList result;
  for (int index = 0; index < window.Menu.count(); ++index) {
    result << window.Menu.caption(index);
  }
  return result;
}

}  // namespace

TEST(DiscScanTest, OneTrackDiscGetsItemsZeroToFiveAndABarFromZeroToOne) {
  TrayHarness harness({252000});
  harness.window->Form_Load();

  const auto readings = scanRecordingTheBar(harness);

  EXPECT_EQ(
      captions(*harness.window),
      QStringList({"Cd Title", "Artist", "-", " 1  -  Track:  1  -  04:12", "-", "Stop Playing"}));
  EXPECT_TRUE(harness.window->Menu.isSeparator(2));
  EXPECT_TRUE(harness.window->Menu.isSeparator(4));
  ASSERT_FALSE(readings.empty());
  EXPECT_EQ(readings.front().min, 0.0F);
  EXPECT_EQ(readings.front().max, 1.0F);
  EXPECT_EQ(readings.front().value, 1.0F);
  EXPECT_FALSE(harness.window->statusWindow.isLoaded());
  EXPECT_FALSE(harness.window->Timer2.isActive());
  EXPECT_TRUE(harness.device.isPlaying());
}

TEST(DiscScanTest, NamedDiscShowsItsNamesAndFillsTrackLengths) {
  TrayHarness harness({61000, 123456, 9999});
  harness.window->Form_Load();
  const QString disc = harness.window->i_id.text();
  harness.store.values[{"TEMBRA", disc, "TITLE"}] = "Blue Train";
  harness.store.values[{"TEMBRA", disc, "ARTIST"}] = "";
  harness.store.values[{"TEMBRA", disc, " 2"}] = "Moment's Notice";
  harness.store.values[{"TEMBRA", disc, "2"}] = "never read";

  const auto readings = scanRecordingTheBar(harness);

  EXPECT_EQ(captions(*harness.window),
            QStringList({"Blue Train", "", "-", " 1  -  Track:  1  -  01:01",
                         " 2  -  Moment's Notice  -  02:03", " 3  -  Track:  3  -  00:10", "-",
                         "Stop Playing"}));
  EXPECT_EQ(harness.state.trackLengths.at(1), 61000);
  EXPECT_EQ(harness.state.trackLengths.at(2), 123456);
  EXPECT_EQ(harness.state.trackLengths.at(3), 9999);
  EXPECT_EQ(harness.state.trackLengths.at(4), 0);
  ASSERT_EQ(readings.size(), 6u);  // two length reads per track
  EXPECT_EQ(readings[2].value, 2.0F);
  EXPECT_EQ(readings[5].value, 3.0F);
  // Measured stopped, one "next" per track, then back to track 1 and play.
  EXPECT_EQ(harness.device.commands(),
            QStringList({"open", "stop", "next", "next", "Stop", "prev", "prev", "play"}));
  EXPECT_EQ(harness.device.currentTrack(), 1);
}

// Another program holding the catalogue at the scan: the defaults show at
// once, and the saved names take their place a few ticks after the lock
// goes, with no new scan and nothing said to the device.
TEST(DiscScanTest, NamesReadFromALockedCatalogueAppearOnceTheLockGoes) {
  TrayHarness harness({61000, 123456});
  harness.window->Form_Load();
  const QString disc = harness.window->i_id.text();
  harness.store.values[{"TEMBRA", disc, "TITLE"}] = "Blue Train";
  harness.store.values[{"TEMBRA", disc, " 2"}] = "Moment's Notice";
  harness.store.readsLocked = true;
  harness.window->Timer2_Timer();
  const QStringList defaults({"Cd Title", "Artist", "-", " 1  -  Track:  1  -  01:01",
                              " 2  -  Track:  2  -  02:03", "-", "Stop Playing"});
  EXPECT_EQ(captions(*harness.window), defaults);

  // Still locked: the ticks read again now and then, and change nothing.
  for (int tick = 0; tick < 3 * tray::kLockedCatalogueTicks; ++tick) {
    harness.window->Timer3_Timer();
  }
  EXPECT_EQ(captions(*harness.window), defaults);

  harness.store.readsLocked = false;
  harness.device.clearLogs();
  for (int tick = 0; tick < tray::kLockedCatalogueTicks; ++tick) {
    harness.window->Timer3_Timer();
  }
  EXPECT_EQ(captions(*harness.window),
            QStringList({"Blue Train", "Artist", "-", " 1  -  Track:  1  -  01:01",
                         " 2  -  Moment's Notice  -  02:03", "-", "Stop Playing"}));
  EXPECT_TRUE(harness.device.commands().isEmpty());
  EXPECT_FALSE(harness.window->Timer2.isActive());
}

// The store lets SQLite go once the names are read, before the sound starts:
// the program does not hold the memory of both at once.
TEST(DiscScanTest, TheStoreIsClosedAfterTheNamesAreReadAndBeforeTrackOnePlays) {
  TrayHarness harness({61000, 123456, 9999});
  harness.window->Form_Load();
  QStringList commandsAtClose;
  int closes = 0;
  harness.store.onClose = [&] {
    commandsAtClose = harness.device.commands();
    ++closes;
  };

  harness.window->Timer2_Timer();

  EXPECT_EQ(closes, 1);
  EXPECT_EQ(harness.window->Menu.caption(5), QStringLiteral(" 3  -  Track:  3  -  00:10"));
  EXPECT_EQ(commandsAtClose, QStringList({"open", "stop", "next", "next"}));
  EXPECT_EQ(harness.device.commands().back(), QStringLiteral("play"));
}

TEST(DiscScanTest, SecondScanOnlyRewritesCaptionsAndRestartsTrackOne) {
  TrayHarness harness({61000, 123456, 9999});
  harness.window->Form_Load();
  harness.window->Timer2_Timer();
  const QString disc = harness.window->i_id.text();
  harness.state.MenuBuilt = true;
  harness.store.values[{"TEMBRA", disc, "TITLE"}] = "Named Now";
  harness.device.setCurrentTrack(2);
  harness.device.setPlaying(true);
  harness.device.clearLogs();
  harness.window->Timer2.start();

  harness.window->Timer2_Timer();

  EXPECT_EQ(harness.window->Menu.count(), 8);
  EXPECT_EQ(harness.window->Menu.caption(0), QStringLiteral("Named Now"));
  EXPECT_EQ(harness.device.commands().front(), QStringLiteral("stop"));
  EXPECT_EQ(harness.device.commands().back(), QStringLiteral("play"));
  EXPECT_EQ(harness.device.currentTrack(), 1);
  EXPECT_EQ(harness.state.trackLengths.at(2), 123456);
}

TEST(DiscScanTest, DiscOfMoreThanAHundredTracksGetsEveryCaption) {
  TrayHarness harness(std::vector<int32_t>(102, 1000));
  harness.window->Form_Load();

  harness.window->Timer2_Timer();

  EXPECT_EQ(harness.window->Menu.count(), 107);
  EXPECT_EQ(harness.window->Menu.caption(104), QStringLiteral(" 102  -  Track:  102  -  00:01"));
  EXPECT_EQ(harness.window->Menu.caption(106), QStringLiteral("Stop Playing"));
  EXPECT_EQ(harness.state.trackLengths.at(100), 1000);
  EXPECT_FALSE(harness.window->Timer2.isActive());
  EXPECT_TRUE(harness.device.isPlaying());
}

TEST(DiscScanTest, ScanThatFailsHalfWayClosesItsWindowAndRunsAgainLater) {
  TrayHarness harness({61000, 123456, 9999});
  harness.window->Form_Load();
  bool failed = false;
  harness.device.onRead = [&](DeviceRead read) {
    if (!failed && read == DeviceRead::TrackLength && harness.device.currentTrack() == 2) {
      failed = true;
      harness.device.failRead(DeviceRead::TrackLength, 1);
    }
  };

  EXPECT_ANY_THROW(harness.window->Timer2_Timer());
  EXPECT_FALSE(harness.window->statusWindow.isLoaded());
  EXPECT_TRUE(harness.window->Timer2.isActive());

  harness.window->Timer2_Timer();
  EXPECT_EQ(harness.window->Menu.count(), 8);
  EXPECT_EQ(harness.window->Menu.caption(7), QStringLiteral("Stop Playing"));
  EXPECT_FALSE(harness.window->Timer2.isActive());
}

TEST(DiscScanTest, MenuShowsNamesAsTypedOnOneLineWithNumberAndLengthInView) {
  TrayHarness harness({1000, 1000, 1000, 1000, 1000, 1000});
  harness.window->Form_Load();
  const QString disc = harness.window->i_id.text();
  const QString tenKilobytes(10 * 1024, QLatin1Char('x'));
  const QString oneMegabyte(1024 * 1024, QLatin1Char('y'));
  const std::map<QString, QString> names = {
      {"TITLE", "Rock & Roll"}, {"ARTIST", "Sam\tand\nDave"},
      {" 1", "Rock & Roll"},    {" 2", "Tab\there"},
      {" 3", "Two\r\nlines"},   {" 4", QStringLiteral("Back\u202Ewards")},
      {" 5", tenKilobytes},     {" 6", oneMegabyte},
  };
  for (const auto& [key, name] : names) {
    harness.store.values[{"TEMBRA", disc, key}] = name;
  }

  harness.window->Timer2_Timer();

  // The catalogue's text is kept whole; what the menu shows is one line, and
  // "&&" is how a menu item shows a plain "&". Lines are cut to the room when
  // the menu opens.
  QMenu& menu = harness.window->Menu.menu();
  const auto shown = [&menu](int index) { return menu.actions().at(index)->text(); };
  const int room = 640;
  EXPECT_GT(menu.fontMetrics().horizontalAdvance(shown(7)), room);
  // Even unmeasured, a line holds no more characters than the room has pixels
  // at each end: the closed menu keeps no megabyte of text.
  EXPECT_LE(shown(8).size(), 2 * room + 1);
  menu.popup(QPoint(0, 0));
  EXPECT_EQ(harness.window->Menu.caption(7), " 5  -  " + tenKilobytes + "  -  00:01");
  EXPECT_EQ(shown(0), QStringLiteral("Rock && Roll"));
  EXPECT_EQ(shown(1), QStringLiteral("Sam and Dave"));
  EXPECT_EQ(shown(3), QStringLiteral(" 1  -  Rock && Roll  -  00:01"));
  EXPECT_EQ(shown(4), QStringLiteral(" 2  -  Tab here  -  00:01"));
  EXPECT_EQ(shown(5), QStringLiteral(" 3  -  Two  lines  -  00:01"));
  EXPECT_EQ(shown(6), QStringLiteral(" 4  -  Back wards  -  00:01"));

  // Half the 1280 px work area at most, the number and the length in view.
  for (const int track : {5, 6}) {
    SCOPED_TRACE(track);
    const QString line = shown(track + 2);
    EXPECT_TRUE(line.startsWith(NumberText(track) + "  -  "));
    EXPECT_TRUE(line.endsWith("  -  00:01"));
    EXPECT_TRUE(line.contains(QChar(0x2026)));
    EXPECT_LE(menu.fontMetrics().horizontalAdvance(line), room);
  }
  EXPECT_LE(menu.sizeHint().width(), harness.screen.workAreaPixels.width());

  // A name changed while the menu is open is cut at once.
  harness.window->Menu.setCaption(3, " 1  -  " + tenKilobytes + "  -  00:01");
  EXPECT_TRUE(shown(3).contains(QChar(0x2026)));
  EXPECT_LE(menu.fontMetrics().horizontalAdvance(shown(3)), room);
  menu.close();
}

TEST(DiscScanTest, FailingScanIsTriedOnceASecondAndToldOnce) {
  // Started without a disc, then the panel's cd config and the editor's save:
  // the menu was never built, so the scan fails at its captions.
  TrayHarness harness;
  harness.window->Form_Load();
  harness.state.MenuBuilt = true;
  harness.window->Timer2.start();

  EXPECT_ANY_THROW(harness.window->Timer2_Timer());
  for (int tick = 0; tick < 20; ++tick) {
    EXPECT_NO_THROW(harness.window->Timer2_Timer()) << "tick " << tick;
  }

  EXPECT_TRUE(harness.window->Timer2.isActive());
  EXPECT_GE(harness.window->Timer2.interval(), 1000);
  EXPECT_FALSE(harness.window->statusWindow.isLoaded());
}

TEST(DiscScanTest, ScanThatSucceedsEndsTheFailuresAndTheSlowPace) {
  TrayHarness harness({61000, 123456, 9999});
  harness.window->Form_Load();
  harness.device.failRead(DeviceRead::Tracks, 2);
  EXPECT_ANY_THROW(harness.window->Timer2_Timer());
  EXPECT_NO_THROW(harness.window->Timer2_Timer());

  harness.window->Timer2_Timer();
  EXPECT_FALSE(harness.window->Timer2.isActive());
  EXPECT_EQ(harness.window->Timer2.interval(), tray::kTimer2IntervalMs);

  // Enabled again (the editor's save) and failing: told again.
  harness.window->Timer2.start();
  harness.device.failRead(DeviceRead::Tracks, 1);
  EXPECT_ANY_THROW(harness.window->Timer2_Timer());
  EXPECT_TRUE(harness.window->Timer2.isActive());
}

// The window system shows a window when it comes to it, and a window not yet
// shown paints nothing: the scan must not hold the thread before that, or the
// user sees an empty box for as long as the disc is measured.
TEST(StatusWindowTest, IsOnTheScreenAndDrawnBeforeTheFirstTrackIsMeasured) {
  TrayHarness harness({60000, 50000, 40000});
  harness.window->Form_Load();
  PaintCounter paints(QStringLiteral("status"));
  std::optional<bool> exposedAtFirstMeasure;
  int paintsAtFirstMeasure = 0;
  harness.device.onRead = [&](DeviceRead read) {
    status* progress = harness.window->statusWindow.get();
    if (read == DeviceRead::TrackLength && progress != nullptr && !exposedAtFirstMeasure) {
      exposedAtFirstMeasure =
          progress->windowHandle() != nullptr && progress->windowHandle()->isExposed();
      paintsAtFirstMeasure = paints.count;
    }
  };

  harness.window->Timer2_Timer();
  harness.device.onRead = nullptr;

  ASSERT_TRUE(exposedAtFirstMeasure.has_value());
  EXPECT_TRUE(*exposedAtFirstMeasure);
  EXPECT_GT(paintsAtFirstMeasure, 0);
}

// A window repainted at every track would make a disc image's scan, and so
// its first sound, several times slower: the bar is drawn anew only as often
// as measuring the tracks leaves time for.
TEST(StatusWindowTest, IsNotRepaintedAtEveryTrackOfAQuickScan) {
  TrayHarness harness(std::vector<int32_t>(99, 2000));
  harness.window->Form_Load();
  PaintCounter paints(QStringLiteral("status"));
  std::optional<int> paintsAtFirstMeasure;
  int paintsAtLastMeasure = 0;
  harness.device.onRead = [&](DeviceRead read) {
    if (read == DeviceRead::TrackLength && harness.window->statusWindow.isLoaded()) {
      paintsAtFirstMeasure = paintsAtFirstMeasure.value_or(paints.count);
      paintsAtLastMeasure = paints.count;
    }
  };

  harness.window->Timer2_Timer();
  harness.device.onRead = nullptr;

  ASSERT_TRUE(paintsAtFirstMeasure.has_value());
  // Painting the window takes longer than measuring a track of the fake
  // device, so that at most every other track is painted.
  EXPECT_LT(paintsAtLastMeasure - *paintsAtFirstMeasure, 50);
  EXPECT_EQ(harness.window->Menu.caption(101), QStringLiteral(" 99  -  Track:  99  -  00:02"));
}

// While the scan waits for its window, what was waiting in the event queue
// runs; a scan among it finds the scan running and leaves it alone.
TEST(DiscScanTest, AScanWaitingInTheQueueDoesNotRunInsideTheScan) {
  TrayHarness harness({60000, 50000, 40000});
  harness.window->Form_Load();
  bool waitingScanRan = false;
  QMetaObject::invokeMethod(
      harness.window.get(),
      [&] {
        waitingScanRan = true;
        harness.window->Timer2_Timer();
      },
      Qt::QueuedConnection);
  // The window each track was measured under: one scan, one window.
  std::set<status*> windows;
  harness.device.onRead = [&](DeviceRead read) {
    if (read == DeviceRead::TrackLength) {
      windows.insert(harness.window->statusWindow.get());
    }
  };

  harness.window->Timer2_Timer();
  harness.device.onRead = nullptr;

  EXPECT_TRUE(waitingScanRan);
  EXPECT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows.count(nullptr), 0u);
  EXPECT_FALSE(harness.window->statusWindow.isLoaded());
  EXPECT_EQ(harness.window->Menu.caption(5), QStringLiteral(" 3  -  Track:  3  -  00:40"));
}

TEST(StatusWindowTest, ShowsTheVersionInTheCorner) {
  TrayHarness harness({1000});
  harness.application.versionMajor = 1;
  harness.application.versionMinor = 0;
  harness.application.versionRevision = 0;
  status window(harness.screen, harness.application);
  EXPECT_EQ(window.Label1.text(), QStringLiteral("Sonavel V 1. 0. 0"));
  EXPECT_EQ(window.frameGeometry().bottomRight() + QPoint(1, 1),
            QPoint(harness.screen.workAreaPixels.width(), harness.screen.workAreaPixels.height()));
}

TEST(StatusWindowTest, IsAnnouncedByItsVersionAndWhatItDoes) {
  TrayHarness harness({1000});
  harness.application.versionMajor = 2;
  harness.application.versionMinor = 1;
  harness.application.versionRevision = 0;
  status window(harness.screen, harness.application);

  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
  EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Sonavel V 2. 1. 0"));
  EXPECT_EQ(face->text(QAccessible::Description),
            QStringLiteral("Measuring the tracks of the disc"));
  EXPECT_EQ(fakes::AccessibleName(window.ProgressBar1), QStringLiteral("Tracks measured"));
  EXPECT_EQ(fakes::UnnamedElements(window), QStringList());
}

// The hidden main window is on the accessibility bus with the others.
TEST(HiddenWindowTest, IsAWindowOfTheProgramsName) {
  TrayHarness harness;
  EXPECT_EQ(fakes::AccessibleRole(*harness.window), QAccessible::Window);
  EXPECT_EQ(fakes::AccessibleName(*harness.window), QStringLiteral("Sonavel"));
}

// An open menu is a child of the application, as every window is: a screen
// reader finds it there, and says its name as it opens.
TEST(TrackMenuTest, OpenMenuIsAChildOfTheApplication) {
  TrayHarness harness({1000, 2000});
  harness.window->Form_Load();
  harness.window->Timer2_Timer();
  QMenu& menu = harness.window->Menu.menu();
  menu.popup(QPoint(10, 10));
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&menu);
  const int index = application->indexOfChild(face);
  menu.hide();

  ASSERT_GE(index, 0);
  EXPECT_EQ(face->parent(), application);
  EXPECT_EQ(application->role(), QAccessible::Application);
}

TEST(TrackMenuTest, IsNamedAndItsLinesAreReadable) {
  TrayHarness harness({1000, 2000});
  harness.window->Form_Load();
  harness.window->Timer2_Timer();

  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&harness.window->Menu.menu());
  EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
  EXPECT_EQ(menu->text(QAccessible::Name), QStringLiteral("Tracks"));
  // Every line as the menu shows it; a separator is a line without words.
  QStringList lines;
  QStringList shown;
  for (int i = 0; i < menu->childCount(); ++i) {
    lines << menu->child(i)->text(QAccessible::Name);
    const QString caption = harness.window->Menu.caption(i);
    shown << (caption == QStringLiteral("-") ? QString() : caption);
  }
  EXPECT_EQ(menu->childCount(), harness.window->Menu.count());
  EXPECT_EQ(lines, shown);
}

namespace {

struct DiscTextMenuCase {
  const char* name;
  DiscText onDisc;
  std::map<QString, QString> stored;  // by key, for the disc's id
  QStringList captions;
};

}  // namespace

TEST(DiscScanTest, MenuShowsSavedNamesElseTheDiscsOwnElseTheDefaults) {
  const DiscText full{QStringLiteral("Café Müller"),
                      QStringLiteral("Pina"),
                      {QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")}};
  const DiscTextMenuCase cases[] = {
      {"full CD-TEXT",
       full,
       {},
       {"Café Müller", "Pina", "-", " 1  -  Eins  -  01:01", " 2  -  Zwei  -  02:03",
        " 3  -  Drei  -  00:10", "-", "Stop Playing"}},
      {"a title for track 2 only",
       DiscText{{}, {}, {{}, QStringLiteral("Zwei")}},
       {},
       {"Cd Title", "Artist", "-", " 1  -  Track:  1  -  01:01", " 2  -  Zwei  -  02:03",
        " 3  -  Track:  3  -  00:10", "-", "Stop Playing"}},
      {"saved names win, also an empty one",
       full,
       {{"TITLE", "Saved"}, {"ARTIST", ""}, {" 3", "Saved Three"}},
       {"Saved", "", "-", " 1  -  Eins  -  01:01", " 2  -  Zwei  -  02:03",
        " 3  -  Saved Three  -  00:10", "-", "Stop Playing"}},
  };
  for (const DiscTextMenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrayHarness harness({61000, 123456, 9999});
    harness.device.setDiscText(c.onDisc);
    harness.window->Form_Load();
    const QString disc = harness.window->i_id.text();
    for (const auto& [key, value] : c.stored) {
      harness.store.values[{"TEMBRA", disc, key}] = value;
    }
    const auto storedBefore = harness.store.values;

    harness.window->Timer2_Timer();

    EXPECT_EQ(captions(*harness.window), c.captions);
    EXPECT_EQ(harness.store.values, storedBefore);  // shown, not stored
  }
}
