// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/desktop_player_control.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "catalogue/editor_host.h"
#include "fakes/recording_desktop_player_control.h"
#include "fakes/tray_harness.h"
#include "mpris/mpris_player_host.h"

using fakes::ProcessEnded;
using fakes::RecordingDesktopPlayerControl;
using fakes::TrayHarness;

namespace {

struct DesktopPlayerControlTest : ::testing::Test {
  DesktopPlayerControlTest() : harness({60000, 50000}) {
    harness.window->setDesktopPlayerControl(control);
  }

  RecordingDesktopPlayerControl control;
  TrayHarness harness;
};

}  // namespace

TEST_F(DesktopPlayerControlTest, HearsOfTheDiscEachTickAndTheEnd) {
  harness.window->Form_Load();
  EXPECT_EQ(control.heard, QStringList{"discFound"});
  harness.window->Timer3_Timer();
  harness.window->Timer3_Timer();
  EXPECT_EQ(control.heard, QStringList({"discFound", "playbackTicked", "playbackTicked"}));
  control.heard.clear();
  EXPECT_THROW(harness.window->Shutdown(), ProcessEnded);
  EXPECT_EQ(control.heard, QStringList{"programEnding"});
}

TEST_F(DesktopPlayerControlTest, HearsOfNewNamesAtEveryScanAndOnlyThen) {
  harness.window->Form_Load();
  control.heard.clear();
  // The scan at start-up, and the one that follows the editor's Save.
  for (int scan = 1; scan <= 2; ++scan) {
    harness.window->Timer2_Timer();
    EXPECT_EQ(control.heard.count("namesChanged"), 1)
        << "scan " << scan << ": " << control.heard.join(' ').toStdString();
    control.heard.clear();
    harness.window->Timer3_Timer();
    EXPECT_EQ(control.heard, QStringList{"playbackTicked"});
    control.heard.clear();
    static_cast<EditorHost&>(*harness.window).rescanDisc();  // what Save asks for
  }
}

// From start-up until the scan has stepped through the tracks and played
// track 1, and again for the scan after the editor's Save.
TEST_F(DesktopPlayerControlTest, TheTracksCountAsBeingMeasuredUntilEachScanIsOver) {
  const MprisPlayerHost& host = *harness.window;
  harness.window->Form_Load();
  EXPECT_TRUE(host.tracksBeingMeasured());
  harness.window->Timer3_Timer();
  EXPECT_TRUE(host.tracksBeingMeasured());
  harness.window->Timer2_Timer();
  EXPECT_FALSE(host.tracksBeingMeasured());
  static_cast<EditorHost&>(*harness.window).rescanDisc();
  EXPECT_TRUE(host.tracksBeingMeasured());
  harness.window->Timer2_Timer();
  EXPECT_FALSE(host.tracksBeingMeasured());
}

TEST_F(DesktopPlayerControlTest, TheUnloadStepsEndItToo) {
  harness.window->Form_Load();
  control.heard.clear();
  harness.window->Form_Unload();
  EXPECT_EQ(control.heard, QStringList{"programEnding"});
}

TEST(DesktopPlayerControlWithoutDiscTest, HearsNothingWithoutADisc) {
  RecordingDesktopPlayerControl control;
  TrayHarness harness;
  harness.window->setDesktopPlayerControl(control);
  harness.window->Form_Load();
  EXPECT_TRUE(control.heard.isEmpty());
}
