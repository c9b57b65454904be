// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <functional>
#include <memory>

#include "fakes/tray_harness.h"

using fakes::ProcessEnded;
using fakes::TrayHarness;

namespace {

// A tray whose disc scan has run on a 3-track disc: the menu holds items 0 to
// 7 and track 1 plays. The timers are stopped; the tests call the handlers.
struct IconTest : ::testing::Test {
  IconTest() : harness({60000, 50000, 40000}) {
    harness.window->Form_Load();
    harness.window->Timer2.stop();
    harness.window->Timer3.stop();
    harness.window->Timer4.stop();
    harness.window->Timer2_Timer();
    harness.device.clearLogs();
    QObject::connect(&harness.window->Menu.menu(), &QMenu::aboutToShow, [this] { ++menuShows; });
  }

  ~IconTest() override {
    harness.window->moreWindow.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Runs `whileOpen` once the menu that the next message pops up is open.
  void onceTheMenuIsOpen(std::function<void()> whileOpen) {
    QTimer::singleShot(0, &harness.window->Menu.menu(), std::move(whileOpen));
  }

  // Chooses item `index` of the open menu with the keyboard, as a user would.
  void choose(int index) {
    QMenu& menu = harness.window->Menu.menu();
    menu.setActiveAction(menu.actions().at(index));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&menu, &enter);
  }

  TrayHarness harness;
  int menuShows = 0;
};

}  // namespace

TEST_F(IconTest, MessagesOtherThanLeftAndRightPressDoNothing) {
  // Mouse move, left up, left double, right up, right double, middle down, up,
  // double, and numbers no mouse sends.
  for (const int32_t number : {512, 514, 515, 517, 518, 519, 520, 521, 0, -513, 1026}) {
    harness.notifyIcon.send(number);
    EXPECT_FALSE(harness.window->moreWindow.isLoaded()) << number;
    EXPECT_EQ(menuShows, 0) << number;
    EXPECT_FALSE(harness.window->busy()) << number;
  }
  EXPECT_TRUE(harness.device.commands().isEmpty());
}

TEST_F(IconTest, LeftPressShowsThePanelAndLaterMessagesLeaveItAsItIs) {
  harness.notifyIcon.send(513);
  ASSERT_TRUE(harness.window->moreWindow.isLoaded());
  more* panel = harness.window->moreWindow.get();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(harness.window->busy());

  harness.store.values[{"TEMBRA", harness.window->i_id.text(), "TITLE"}] = "Renamed";
  for (const int32_t number : {514, 515, 514, 513, 514}) {
    harness.notifyIcon.send(number);
  }

  EXPECT_EQ(harness.window->moreWindow.get(), panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->i_title.text(), QStringLiteral("Cd Title"));
  EXPECT_EQ(menuShows, 0);
}

TEST(IconMessageNumberTest, IsXInPixelsRoundedHalfToEven) {
  const struct {
    double twipsPerPixel;
    double x;
    bool showsPanel;
  } cases[] = {
      {15, 513 * 15.0, true},  {15, 513.4 * 15, true},  {15, 512.6 * 15, true},
      {15, 512.5 * 15, false}, {15, 513.5 * 15, false}, {12, 513 * 12.0, true},
      {12, 513 * 15.0, false}, {20, 512.51 * 20, true},
  };
  for (const auto& each : cases) {
    TrayHarness harness({60000});
    harness.screen.twipsPerPixel = each.twipsPerPixel;
    harness.window->Form_Load();

    harness.window->icoTray_MouseMove(0, 0, each.x, 0);

    EXPECT_EQ(harness.window->moreWindow.isLoaded(), each.showsPanel)
        << each.x << " twips at " << each.twipsPerPixel << " twips a pixel";
    harness.window->moreWindow.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(IconTest, MenuIsModalAndDropsIconMessagesUntilItCloses) {
  bool busyWhileOpen = false;
  bool panelWhileOpen = true;
  int showsWhileOpen = 0;
  onceTheMenuIsOpen([&] {
    busyWhileOpen = harness.window->busy();
    harness.notifyIcon.send(513);
    panelWhileOpen = harness.window->moreWindow.isLoaded();
    // A second menu would wait for ever for a choice; a right press is tried
    // only once the left press has been dropped.
    if (!panelWhileOpen) {
      harness.notifyIcon.send(516);
    }
    showsWhileOpen = menuShows;
    choose(5);
  });

  harness.notifyIcon.send(516);

  EXPECT_TRUE(busyWhileOpen);
  EXPECT_FALSE(panelWhileOpen);
  EXPECT_EQ(showsWhileOpen, 1);
  EXPECT_EQ(menuShows, 1);
  EXPECT_FALSE(harness.window->busy());
  // Item 5 is the line of track 3.
  EXPECT_EQ(harness.device.currentTrack(), 3);
  EXPECT_TRUE(harness.device.isPlaying());

  harness.notifyIcon.send(513);
  EXPECT_TRUE(harness.window->moreWindow.isLoaded());
}

TEST_F(IconTest, MenuItemsPlayTheirTrackOrEndTheProgram) {
  // Items: title, artist, separator, tracks 1 to 3, separator, "Stop Playing".
  const struct {
    int16_t index;
    int32_t plays;  // 0: nothing plays
    bool ends;
  } cases[] = {
      {0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 1, false},
      {4, 2, false}, {5, 3, false}, {6, 0, false}, {7, 0, true},
  };
  for (const auto& each : cases) {
    harness.device.setCurrentTrack(2);
    harness.device.setPlaying(false);
    harness.device.clearLogs();

    if (each.ends) {
      EXPECT_THROW(harness.window->m_tracks_Click(each.index), ProcessEnded);
      EXPECT_EQ(harness.device.commands(), QStringList({"stop", "Close"}));
      EXPECT_EQ(harness.notifyIcon.deleted.size(), 1u);
    } else {
      harness.window->m_tracks_Click(each.index);
    }

    if (each.plays != 0) {
      EXPECT_EQ(harness.device.currentTrack(), each.plays) << "item " << each.index;
      EXPECT_TRUE(harness.device.isPlaying()) << "item " << each.index;
      EXPECT_EQ(harness.device.commands().front(), QStringLiteral("Stop"));
      EXPECT_EQ(harness.device.commands().back(), QStringLiteral("play"));
    } else if (!each.ends) {
      EXPECT_TRUE(harness.device.commands().isEmpty()) << "item " << each.index;
    }
  }
  EXPECT_EQ(harness.processExit.ends, 1);
}

TEST_F(IconTest, LineOfTheTrackPlayingStartsItAgainFromItsStart) {
  // Track 2 of 3, stopped or playing, anywhere in it up to its very end.
  const struct {
    int32_t intoTrack;
    bool playing;
  } cases[] = {{20000, true}, {49999, false}, {50000, false}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.intoTrack);
    harness.device.holdOnTrack(2, each.intoTrack, each.playing);
    harness.device.clearLogs();

    harness.window->m_tracks_Click(4);

    EXPECT_EQ(harness.device.currentTrack(), 2);
    EXPECT_EQ(harness.device.position(), harness.device.trackStart(2));
    EXPECT_TRUE(harness.device.isPlaying());
  }
}

TEST(MenuBoundsTest, ComeFromTheDiscAtTheTimeOfTheClick) {
  // The menu was built for 3 tracks; the disc in the drive now decides.
  const struct {
    std::vector<int32_t> disc;
    int16_t index;
    int32_t plays;
    bool ends;
  } cases[] = {
      {{1000, 1000, 1000, 1000, 1000}, 6, 4, false},
      {{1000, 1000, 1000, 1000, 1000}, 7, 5, false},
      {{1000}, 5, 0, true},
      {{1000}, 4, 0, false},
  };
  for (const auto& each : cases) {
    TrayHarness harness({60000, 50000, 40000});
    harness.window->Form_Load();
    harness.window->Timer2_Timer();
    harness.device.insertDisc(each.disc);
    harness.device.clearLogs();

    if (each.ends) {
      EXPECT_THROW(harness.window->m_tracks_Click(each.index), ProcessEnded);
    } else {
      harness.window->m_tracks_Click(each.index);
    }

    EXPECT_EQ(harness.processExit.ends, each.ends ? 1 : 0) << "item " << each.index;
    if (each.plays != 0) {
      EXPECT_EQ(harness.device.currentTrack(), each.plays) << "item " << each.index;
      EXPECT_TRUE(harness.device.isPlaying());
    } else if (!each.ends) {
      EXPECT_TRUE(harness.device.commands().isEmpty()) << "item " << each.index;
    }
  }
}

TEST(NoDiscMenuTest, HoldsOnlyItsDesignItemWhichDoesNothing) {
  TrayHarness harness;
  harness.window->Form_Load();
  harness.device.clearLogs();

  ASSERT_EQ(harness.window->Menu.count(), 1);
  harness.window->Menu.click(0);

  EXPECT_TRUE(harness.device.commands().isEmpty());
  EXPECT_EQ(harness.processExit.ends, 0);
  EXPECT_FALSE(harness.window->moreWindow.isLoaded());
}
