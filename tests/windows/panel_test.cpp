// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "fakes/accessible_reading.h"
#include "panel_test_support.h"

using fakes::DeviceRead;
using panel_test::clickOn;
using panel_test::PanelRig;

namespace {

// The names a notification had each time it appeared: what a screen reader
// spoke.
class SpokenNames : public QObject {
 public:
  std::vector<QString> spoken;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      spoken.push_back(fakes::AccessibleName(*watched));
    }
    return false;
  }
};

struct PanelTest : ::testing::Test {
  PanelRig rig;
  fakes::TrayHarness& harness = rig.harness;
};

}  // namespace

TEST_F(PanelTest, LoadsInTheCornerOnTopWithEveryControlInPlace) {
  more& panel = rig.showPanel();

  // 15 twips a pixel.
  EXPECT_EQ(panel.clientArea().size(), QSize(190, 83));
  const struct {
    QWidget& control;
    QRect twips;
  } controls[] = {
      {panel.Image1, {0, 0, 360, 360}},        {panel.i_title, {360, 0, 2475, 195}},
      {panel.i_artist, {360, 240, 2475, 195}}, {panel.i_track_info, {0, 480, 2835, 195}},
      {panel.i_times, {0, 720, 1275, 195}},    {panel.ProgressBar1, {1215, 720, 1620, 195}},
      {panel.Command1, {45, 945, 510, 285}},   {panel.Command2, {540, 945, 510, 285}},
      {panel.Command3, {1035, 945, 510, 285}}, {panel.Command4, {1530, 945, 510, 285}},
      {panel.Command5, {2025, 945, 825, 285}},
  };
  for (const auto& each : controls) {
    const QRect pixels(qRound(each.twips.x() / 15.0), qRound(each.twips.y() / 15.0),
                       qRound(each.twips.width() / 15.0), qRound(each.twips.height() / 15.0));
    EXPECT_EQ(each.control.geometry(), pixels) << each.control.objectName().toStdString();
    EXPECT_EQ(each.control.parentWidget(), &panel.clientArea());
  }

  EXPECT_EQ(panel.i_title.text(), QStringLiteral("Cd Title"));
  EXPECT_EQ(panel.i_artist.text(), QStringLiteral("Artist"));
  EXPECT_EQ(panel.i_track_info.text(), QStringLiteral("loading..."));
  EXPECT_EQ(panel.i_times.text(), QStringLiteral("loading..."));
  const QStringList captions = {panel.Command1.text(), panel.Command2.text(), panel.Command3.text(),
                                panel.Command4.text(), panel.Command5.text()};
  EXPECT_EQ(captions, QStringList({"prev", "next", "stop", "vol.", "cd config"}));
  EXPECT_FALSE(panel.Image1.pixmap().isNull());
  EXPECT_TRUE(panel.Timer1.isActive());
  EXPECT_EQ(panel.Timer1.interval(), 500);

  const QRect frame = panel.frameGeometry();
  EXPECT_EQ(frame.right() + 1, harness.screen.workAreaPixels.width());
  EXPECT_EQ(frame.bottom() + 1, harness.screen.workAreaPixels.height());
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(panel.isVisible());
}

TEST_F(PanelTest, TitleAndArtistComeFromTheCatalogueOnlyWhenLoaded) {
  rig.storeDiscValue(QStringLiteral("TITLE"), QStringLiteral("Blue Train"));
  rig.storeDiscValue(QStringLiteral("ARTIST"), QString());
  more& panel = rig.showPanel();
  EXPECT_EQ(panel.i_title.text(), QStringLiteral("Blue Train"));
  EXPECT_EQ(panel.i_artist.text(), QString());

  rig.storeDiscValue(QStringLiteral("TITLE"), QStringLiteral("Giant Steps"));
  rig.storeDiscValue(QStringLiteral("ARTIST"), QStringLiteral("Coltrane"));
  panel.Timer1_Timer();
  harness.window->ShowPanel();
  EXPECT_EQ(harness.window->moreWindow.get(), &panel);
  EXPECT_EQ(panel.i_title.text(), QStringLiteral("Blue Train"));
  EXPECT_EQ(panel.i_artist.text(), QString());

  clickOn(panel.i_title);
  more& reloaded = rig.showPanel();
  EXPECT_EQ(reloaded.i_title.text(), QStringLiteral("Giant Steps"));
  EXPECT_EQ(reloaded.i_artist.text(), QStringLiteral("Coltrane"));
}

TEST_F(PanelTest, RefreshShowsElapsedAndTotalTimeOfTheTrack) {
  more& panel = rig.showPanel();
  rig.standOn(2, 65000, true);

  panel.Timer1_Timer();

  EXPECT_EQ(panel.i_times.text(), QStringLiteral("01:05/04:12"));
  EXPECT_EQ(panel.ProgressBar1.Min(), 0.0F);
  EXPECT_EQ(panel.ProgressBar1.Max(), 252000.0F);
  EXPECT_EQ(panel.ProgressBar1.Value(), 65000.0F);
  EXPECT_TRUE(harness.device.commands().isEmpty());
}

TEST_F(PanelTest, TrackLineShowsTheStoredNameOrTheDefault) {
  const struct {
    bool stored;
    QString name;
    QString line;
  } cases[] = {
      {false, {}, QStringLiteral(" 3 - Track:  3")},
      {true, QStringLiteral("Naima"), QStringLiteral(" 3 - Naima")},
      {true, QString(), QStringLiteral(" 3 - ")},
  };
  more& panel = rig.showPanel();
  rig.standOn(3, 1000, true);
  for (const auto& each : cases) {
    harness.store.values.clear();
    if (each.stored) {
      rig.storeDiscValue(QStringLiteral(" 3"), each.name);
    }
    panel.Timer1_Timer();
    EXPECT_EQ(panel.i_track_info.text(), each.line);
  }
}

TEST_F(PanelTest, NamesShowAsTypedOnOneLineWithinTheirLabel) {
  rig.storeDiscValue(QStringLiteral("TITLE"), QStringLiteral("<b>Blue</b>\nTrain & Co"));
  rig.storeDiscValue(QStringLiteral("ARTIST"), QStringLiteral("John\tColtrane"));
  rig.storeDiscValue(QStringLiteral(" 2"), "Moment's\r\nNotice " + QString(10 * 1024, 'x'));
  more& panel = rig.showPanel();
  rig.standOn(2, 1000, true);

  panel.Timer1_Timer();

  // Markup is shown as its characters, control characters as blanks.
  EXPECT_EQ(panel.i_title.text(), QStringLiteral("<b>Blue</b> Train & Co"));
  EXPECT_EQ(panel.i_title.textFormat(), Qt::PlainText);
  EXPECT_EQ(panel.i_artist.text(), QStringLiteral("John Coltrane"));
  const QString line = panel.i_track_info.text();
  EXPECT_TRUE(line.startsWith(QStringLiteral(" 2 - Moment's "))) << line.left(40).toStdString();
  EXPECT_TRUE(line.contains(QChar(0x2026)));
  EXPECT_TRUE(line.endsWith(QStringLiteral("xx")));
  EXPECT_LE(panel.i_track_info.fontMetrics().horizontalAdvance(line), panel.i_track_info.width());
}

TEST_F(PanelTest, StopPlayButtonFollowsTheModeAndSendsTheOtherWord) {
  more& panel = rig.showPanel();
  rig.standOn(1, 5000, true);

  panel.Timer1_Timer();
  EXPECT_EQ(panel.Command3.text(), QStringLiteral("stop"));
  clickOn(panel.Command3);
  EXPECT_EQ(harness.device.commands(), QStringList({"stop"}));
  EXPECT_EQ(panel.Command3.text(), QStringLiteral("stop"));

  panel.Timer1_Timer();
  EXPECT_EQ(panel.Command3.text(), QStringLiteral("play"));
  clickOn(panel.Command3);
  EXPECT_EQ(harness.device.commands(), QStringList({"stop", "play"}));

  panel.Timer1_Timer();
  EXPECT_EQ(panel.Command3.text(), QStringLiteral("stop"));
}

TEST_F(PanelTest, BarKeepsItsValueWhileElapsedIsPastTheTrackLength) {
  more& panel = rig.showPanel();
  rig.standOn(2, 100000, true);
  panel.Timer1_Timer();
  ASSERT_EQ(panel.ProgressBar1.Value(), 100000.0F);

  rig.standOn(2, 253000, true);
  panel.Timer1_Timer();

  EXPECT_EQ(panel.ProgressBar1.Value(), 100000.0F);
  EXPECT_EQ(panel.ProgressBar1.Max(), 252000.0F);
  EXPECT_EQ(panel.i_times.text(), QStringLiteral("04:13/04:12"));
}

TEST(PanelRefreshFailureTest, EachFailedStepIsSkippedAndTheRestRuns) {
  // Track 2 (04:12) stopped 65 s in. Before the first refresh the bar runs from
  // 0 to 100 at 0; the caption reads "stop" and the time line "loading...".
  const struct {
    const char* name;
    DeviceRead read;
    int failures;
    int32_t intoTrack;
    QString caption;
    QString times;
    float max;
    float value;
  } cases[] = {
      {"Mode once: the caption reads stop", DeviceRead::Mode, 1, 65000, "stop", "01:05/04:12",
       252000, 65000},
      {"length for the maximum", DeviceRead::TrackLength, 1, 65000, "play", "01:05/04:12", 100, 0},
      {"length for the maximum and the time line", DeviceRead::TrackLength, 2, 65000, "play",
       "loading...", 100, 0},
      {"Track for the time line", DeviceRead::Track, 1, 65000, "play", "loading...", 252000, 65000},
      {"Track for the comparison too: the value is set", DeviceRead::Track, 2, 65000, "play",
       "loading...", 252000, 65000},
      {"Track for the value too", DeviceRead::Track, 3, 65000, "play", "loading...", 252000, 0},
      {"comparison failed past the end: the bar refuses", DeviceRead::Track, 2, 253000, "play",
       "loading...", 252000, 0},
      {"Position for the time line", DeviceRead::Position, 1, 65000, "play", "loading...", 252000,
       65000},
      {"Position for the comparison too", DeviceRead::Position, 2, 65000, "play", "loading...",
       252000, 65000},
      {"Position always", DeviceRead::Position, fakes::FakeCdAudioDevice::kAlways, 65000, "play",
       "loading...", 252000, 0},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    PanelRig rig;
    more& panel = rig.showPanel();
    rig.standOn(2, each.intoTrack, false);
    rig.harness.device.failRead(each.read, each.failures);

    panel.Timer1_Timer();

    EXPECT_EQ(panel.Command3.text(), each.caption);
    EXPECT_EQ(panel.i_track_info.text(), QStringLiteral(" 2 - Track:  2"));
    EXPECT_EQ(panel.i_times.text(), each.times);
    EXPECT_EQ(panel.ProgressBar1.Min(), 0.0F);
    EXPECT_EQ(panel.ProgressBar1.Max(), each.max);
    EXPECT_EQ(panel.ProgressBar1.Value(), each.value);
  }
}

TEST_F(PanelTest, ButtonsSendTheirWordAndNeverClose) {
  more& panel = rig.showPanel();
  rig.standOn(2, 1000, true);
  const struct {
    QPushButton& button;
    QStringList commands;
  } cases[] = {
      {panel.Command1, {"prev"}}, {panel.Command2, {"next"}}, {panel.Command3, {"stop"}},
      {panel.Command4, {}},       {panel.Command5, {"Stop"}},
  };
  for (const auto& each : cases) {
    harness.device.clearLogs();
    clickOn(each.button);
    EXPECT_EQ(harness.device.commands(), each.commands) << each.button.text().toStdString();
    EXPECT_EQ(harness.window->moreWindow.get(), &panel);
    EXPECT_TRUE(panel.isVisible());
  }
  EXPECT_EQ(harness.volumeControl.starts, 1);
  EXPECT_TRUE(harness.state.MenuBuilt);
}

// Without a mouse: Enter presses the button that has the focus, as Space does,
// and Escape from any button closes the panel.
TEST_F(PanelTest, EnterPressesTheButtonAndEscapeCloses) {
  more& panel = rig.showPanel();
  rig.standOn(2, 1000, true);
  for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    harness.device.clearLogs();
    QKeyEvent press(QEvent::KeyPress, enter, Qt::NoModifier);
    QApplication::sendEvent(&panel.Command2, &press);
    EXPECT_EQ(harness.device.commands(), QStringList{"next"});
  }
  EXPECT_EQ(harness.window->moreWindow.get(), &panel);

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&panel.Command4, &escape);
  EXPECT_FALSE(harness.window->moreWindow.isLoaded());
  EXPECT_FALSE(panel.Timer1.isActive());
}

TEST_F(PanelTest, VolumeButtonShowsNothingWhenNoMixerStarts) {
  more& panel = rig.showPanel();
  harness.volumeControl.startSucceeds = false;
  const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());

  clickOn(panel.Command4);

  EXPECT_EQ(harness.volumeControl.starts, 1);
  EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
  EXPECT_TRUE(harness.messageBox.shown.isEmpty());
  EXPECT_TRUE(panel.isVisible());
}

TEST_F(PanelTest, ClickOnAnythingButAButtonClosesThePanel) {
  const struct {
    const char* name;
    QWidget& (*control)(more&);
  } cases[] = {
      {"picture", [](more& p) -> QWidget& { return p.Image1; }},
      {"title", [](more& p) -> QWidget& { return p.i_title; }},
      {"artist", [](more& p) -> QWidget& { return p.i_artist; }},
      {"track line", [](more& p) -> QWidget& { return p.i_track_info; }},
      {"time line", [](more& p) -> QWidget& { return p.i_times; }},
      {"progress bar", [](more& p) -> QWidget& { return p.ProgressBar1; }},
      {"background", [](more& p) -> QWidget& { return p.clientArea(); }},
      {"border", [](more& p) -> QWidget& { return p; }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    more& panel = rig.showPanel();
    panel.Timer1_Timer();

    clickOn(each.control(panel));

    EXPECT_FALSE(harness.window->moreWindow.isLoaded());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.Timer1.isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PanelTest, EveryControlIsNamedForAScreenReaderAndTheBarTellsItsValue) {
  rig.standOn(2, 65000, true);
  more& panel = rig.showPanel();
  panel.Timer1_Timer();

  const struct {
    QWidget& control;
    QAccessible::Role role;
    QString name;
  } controls[] = {
      {panel.Image1, QAccessible::Graphic, "Compact disc"},
      {panel.i_title, QAccessible::StaticText, "Cd Title"},
      {panel.i_times, QAccessible::StaticText, "01:05/04:12"},
      {panel.ProgressBar1, QAccessible::ProgressBar, "Track progress"},
      {panel.Command1, QAccessible::Button, "prev"},
      {panel.Command5, QAccessible::Button, "cd config"},
  };
  for (const auto& each : controls) {
    SCOPED_TRACE(each.name.toStdString());
    EXPECT_EQ(fakes::AccessibleRole(each.control), each.role);
    EXPECT_EQ(fakes::AccessibleName(each.control), each.name);
  }
  EXPECT_EQ(fakes::AccessibleName(panel), QStringLiteral("Sonavel player"));
  EXPECT_EQ(fakes::UnnamedElements(panel), QStringList());

  QAccessibleValueInterface* bar =
      QAccessible::queryAccessibleInterface(&panel.ProgressBar1)->valueInterface();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->minimumValue().toInt(), 0);
  EXPECT_EQ(bar->maximumValue().toInt(), 252000);
  EXPECT_EQ(bar->currentValue().toInt(), 65000);
}

// While the user is in the panel, a screen reader speaks the track, and
// whether it plays, when the panel opens and when either changes; while the
// user is elsewhere, nothing.
TEST_F(PanelTest, SpeaksTheTrackAndWhetherItPlaysOnlyWhileActive) {
  QWidget elsewhere;
  elsewhere.show();
  rig.standOn(1, 1000, true);
  more& panel = rig.showPanel();
  QWidget* notice = nullptr;
  for (QWidget* child : panel.clientArea().findChildren<QWidget*>()) {
    if (fakes::AccessibleRole(*child) == QAccessible::Notification) {
      notice = child;
    }
  }
  ASSERT_NE(notice, nullptr) << "the panel has no notification to speak through";
  SpokenNames names;
  notice->installEventFilter(&names);

  QApplication::setActiveWindow(&elsewhere);
  panel.Timer1_Timer();
  rig.standOn(2, 2000, true);
  panel.Timer1_Timer();
  EXPECT_EQ(names.spoken, std::vector<QString>());

  QApplication::setActiveWindow(&panel);
  panel.Timer1_Timer();
  rig.standOn(2, 3000, true);
  panel.Timer1_Timer();
  rig.standOn(3, 1000, true);
  panel.Timer1_Timer();
  rig.standOn(3, 1000, false);
  panel.Timer1_Timer();
  EXPECT_EQ(names.spoken,
            std::vector<QString>({"Now playing:  2 - Track:  2", "Now playing:  3 - Track:  3",
                                  "Stopped:  3 - Track:  3"}));
  // Where the track line is, and in the way of no click.
  EXPECT_EQ(notice->geometry(), panel.i_track_info.geometry());
  EXPECT_TRUE(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(PanelTest, TabGoesFromButtonToButtonOnceThePanelHasTheFocus) {
  more& panel = rig.showPanel();
  panel.activateWindow();
  QApplication::setActiveWindow(&panel);

  // The first button takes the focus with the window; Tab goes round the rest.
  QList<QWidget*> reached{QApplication::focusWidget()};
  for (int press = 0; press < 5; ++press) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &tab);
    reached << QApplication::focusWidget();
  }

  const QList<QWidget*> buttons{&panel.Command1, &panel.Command2, &panel.Command3,
                                &panel.Command4, &panel.Command5, &panel.Command1};
  EXPECT_EQ(reached, buttons);
  EXPECT_TRUE(harness.window->moreWindow.isLoaded());
}

TEST_F(PanelTest, NamesAreTheSavedOnesElseTheDiscsOwnElseTheDefaults) {
  const DiscText full{QStringLiteral("Café Müller"),
                      QStringLiteral("Pina"),
                      {QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")}};
  const struct {
    const char* name;
    DiscText onDisc;
    std::vector<std::pair<QString, QString>> stored;
    QStringList shown;  // title, artist, the line on track 1, the line on track 2
  } cases[] = {
      {"full CD-TEXT", full, {}, {"Café Müller", "Pina", " 1 - Eins", " 2 - Zwei"}},
      {"a title for track 2 only",
       DiscText{{}, {}, {{}, QStringLiteral("Zwei")}},
       {},
       {"Cd Title", "Artist", " 1 - Track:  1", " 2 - Zwei"}},
      {"saved names win",
       full,
       {{"TITLE", "Saved"}, {"ARTIST", ""}, {" 2", "Saved Two"}},
       {"Saved", "", " 1 - Eins", " 2 - Saved Two"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness.store.values.clear();
    for (const auto& [key, value] : c.stored) {
      rig.storeDiscValue(key, value);
    }
    const auto storedBefore = harness.store.values;
    harness.device.setDiscText(c.onDisc);
    harness.window->moreWindow.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    more& panel = rig.showPanel();
    QStringList shown{panel.i_title.text(), panel.i_artist.text()};
    for (const int32_t track : {1, 2}) {
      rig.standOn(track, 1000, true);
      panel.Timer1_Timer();
      shown << panel.i_track_info.text();
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(harness.store.values, storedBefore);
  }
}
