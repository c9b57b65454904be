// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cdaudio/navigation/track_navigation.h"
#include "fakes/tray_harness.h"

using fakes::TrayHarness;

namespace {

// A tray on a named two-track disc, scanned and playing track 1.
struct IconTipTest : ::testing::Test {
  IconTipTest() : harness({30000, 60000}) {
    harness.window->Form_Load();
    harness.store.values[{"TEMBRA", harness.window->i_id.text(), "TITLE"}] = "Blue Train";
    harness.window->Timer2_Timer();
  }

  TrayHarness harness;
};

}  // namespace

TEST_F(IconTipTest, TellsTitleTrackLineAndStateOnlyWhenTheyChange) {
  for (int tick = 0; tick < 5; ++tick) {
    harness.device.advance(100);
    harness.window->Timer3_Timer();
  }
  ASSERT_EQ(harness.notifyIcon.toolTips.size(), 1U);
  EXPECT_EQ(harness.notifyIcon.toolTips[0].title, "Blue Train");
  EXPECT_EQ(harness.notifyIcon.toolTips[0].text, " 1  -  Track:  1  -  00:30\nPlaying");

  PlayTrack(harness.device, 2, harness.state.walkFailures);
  harness.window->Timer3_Timer();
  harness.window->Timer3_Timer();
  ASSERT_EQ(harness.notifyIcon.toolTips.size(), 2U);
  EXPECT_EQ(harness.notifyIcon.toolTips[1].text, " 2  -  Track:  2  -  01:00\nPlaying");

  harness.device.setCommand(QStringLiteral("stop"));
  harness.window->Timer3_Timer();
  ASSERT_EQ(harness.notifyIcon.toolTips.size(), 3U);
  EXPECT_EQ(harness.notifyIcon.toolTips[2].text, " 2  -  Track:  2  -  01:00\nStopped");
}

TEST(IconTipBeforeScanTest, StaysAsAddedUntilTheMenuIsWritten) {
  TrayHarness harness({30000});
  harness.window->Form_Load();
  harness.window->Timer3_Timer();
  EXPECT_TRUE(harness.notifyIcon.toolTips.empty());
  ASSERT_EQ(harness.notifyIcon.added.size(), 1U);
  EXPECT_EQ(harness.notifyIcon.added[0].tipText(), "Sonavel ...");
  // The host-drawn menu is the track menu itself.
  EXPECT_EQ(harness.notifyIcon.hostMenu, &harness.window->Menu);
}
