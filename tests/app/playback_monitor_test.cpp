// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "cdaudio/navigation/track_navigation.h"
#include "common/number_text.h"
#include "fakes/tray_harness.h"

using fakes::ProcessEnded;
using fakes::TrayHarness;

namespace {

// A tray after start-up on a 3-track disc whose lengths the scan has stored.
struct MonitorTest : ::testing::Test {
  MonitorTest() : harness({60000, 50000, 40000}) {
    harness.window->Form_Load();
    harness.state.trackLengths.set(1, 60000);
    harness.state.trackLengths.set(2, 50000);
    harness.state.trackLengths.set(3, 40000);
    harness.device.clearLogs();
  }

  // Stands on `track`, `intoTrack` ms from its start, with Track held there.
  void standOn(int32_t track, int32_t intoTrack, bool playing) {
    harness.device.holdOnTrack(track, intoTrack, playing);
    harness.device.clearLogs();
  }

  TrayHarness harness;
};

}  // namespace

TEST_F(MonitorTest, MovesOnWhenElapsedReachesTheLengthAndNotBefore) {
  const struct {
    int32_t track;
    int32_t intoTrack;
    QStringList commands;
  } cases[] = {
      {1, 59999, {}},       {1, 60000, {"next"}}, {2, 49999, {}},
      {2, 50000, {"next"}}, {3, 39999, {}},       {3, 40000, {"Stop", "prev", "prev", "play"}},
  };
  for (const auto& each : cases) {
    standOn(each.track, each.intoTrack, true);
    harness.window->Timer3_Timer();
    EXPECT_EQ(harness.device.commands(), each.commands)
        << "track " << each.track << " at " << each.intoTrack;
    EXPECT_EQ(harness.window->track.text(), NumberText(each.track));
  }
}

TEST_F(MonitorTest, PlaysRoundTheDiscForEver) {
  PlayTrack(harness.device, 1, harness.state.walkFailures);
  for (int tick = 0; tick < 2300; ++tick) {
    harness.device.advance(100);
    harness.window->Timer3_Timer();
  }
  // 230 s of ticks on a 150 s disc: it came back to track 1 and plays on.
  EXPECT_TRUE(harness.device.isPlaying());
  EXPECT_EQ(harness.device.commands().count("play"), 2);
  EXPECT_FALSE(harness.device.commands().contains("next"));
  EXPECT_EQ(harness.device.currentTrack(), 2);
}

TEST_F(MonitorTest, LeavesADeviceStoppedMidTrackAlone) {
  standOn(2, 20000, false);
  for (int tick = 0; tick < 20; ++tick) {
    harness.window->Timer3_Timer();
  }
  EXPECT_TRUE(harness.device.commands().isEmpty());
  EXPECT_FALSE(harness.device.isPlaying());
  EXPECT_EQ(harness.window->track.text(), QStringLiteral(" 2"));
}

TEST_F(MonitorTest, DiscTakenOutGivesOneNoticeAndTheEndFiveSecondsAfterTheFirst) {
  harness.device.removeDisc();
  harness.window->Timer3_Timer();
  ASSERT_TRUE(harness.window->nocdWindow.isLoaded());
  nocd* notice = harness.window->nocdWindow.get();
  const int countdown = notice->Timer1.timerId();

  for (int tick = 0; tick < 49; ++tick) {
    harness.window->Timer3_Timer();
  }

  EXPECT_EQ(harness.window->nocdWindow.get(), notice);
  EXPECT_EQ(notice->Timer1.timerId(), countdown);
  EXPECT_EQ(harness.window->track.text(), QStringLiteral(" 0"));
  EXPECT_THROW(notice->Timer1_Timer(), ProcessEnded);
}

TEST(OneTrackMonitorTest, DiscOfOneTrackStartsAgainFromItsStartAtEveryEnd) {
  TrayHarness harness({3000});
  harness.window->Form_Load();
  harness.window->Timer2_Timer();  // measures the track and plays it
  ASSERT_TRUE(harness.device.isPlaying());

  // Three times round the 3 s disc; the monitor ticks every 100 ms.
  int starts = 0;
  for (int tick = 0; tick < 95; ++tick) {
    harness.device.advance(100);
    harness.window->Timer3_Timer();
    if (harness.device.isPlaying() && harness.device.position() == 0) {
      ++starts;
    }
  }

  EXPECT_EQ(starts, 3);
  EXPECT_TRUE(harness.device.isPlaying());
  EXPECT_EQ(harness.device.position(), 500);
}

TEST_F(MonitorTest, GoneDiscGivesNoWalkAndNoLineAboutOne) {
  // Lines about the walk; Qt's offscreen platform has its own to say.
  const auto linesOver = [this](int ticks) {
    testing::internal::CaptureStderr();
    for (int tick = 0; tick < ticks; ++tick) {
      harness.window->Timer3_Timer();
    }
    std::istringstream said(testing::internal::GetCapturedStderr());
    int lines = 0;
    for (std::string line; std::getline(said, line);) {
      lines += line.find("did not reach track 1") != std::string::npos ? 1 : 0;
    }
    return lines;
  };

  harness.device.removeDisc();
  harness.device.clearLogs();
  EXPECT_EQ(linesOver(50), 0);
  EXPECT_FALSE(harness.device.commands().contains(QStringLiteral("next")));
  EXPECT_FALSE(harness.device.commands().contains(QStringLiteral("prev")));
}

TEST_F(MonitorTest, PausesWhenTheSoundServerAsksAndPlaysOnAfterOnlyIfItPlayedBefore) {
  using Request = CdAudioDevice::SoundRequest;
  const struct {
    const char* what;
    bool playing;
    // Between the server's pause and its resume.
    std::function<void()> meanwhile;
    QStringList commands;
    bool playsAfter;
  } cases[] = {
      {"playing", true, [] {}, {"stop", "play"}, true},
      {"stopped by the user", false, [] {}, {}, false},
      {"played on by the user during the call",
       true,
       [&] { harness.device.setCommand(QStringLiteral("play")); },
       {"stop", "play"},
       true},
      {"played on and stopped again by the user",
       true,
       [&] {
         harness.device.setCommand(QStringLiteral("play"));
         harness.window->Timer3_Timer();
         harness.device.setCommand(QStringLiteral("stop"));
       },
       {"stop", "play", "stop"},
       false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    standOn(2, 20000, each.playing);
    harness.device.serverRequests(Request::Pause);
    harness.window->Timer3_Timer();
    EXPECT_FALSE(harness.device.isPlaying());
    // A pause inside the track, not an end: the monitor leaves it there.
    for (int tick = 0; tick < 20; ++tick) {
      harness.window->Timer3_Timer();
    }
    EXPECT_EQ(harness.device.position(), harness.device.trackStart(2) + 20000);
    each.meanwhile();
    harness.device.serverRequests(Request::Resume);
    harness.window->Timer3_Timer();
    harness.window->Timer3_Timer();
    EXPECT_EQ(harness.device.commands(), each.commands);
    EXPECT_EQ(harness.device.isPlaying(), each.playsAfter);
  }
}

TEST_F(MonitorTest, NamesTheTrackToTheSoundServerWhenItChanges) {
  harness.catalogue.WriteDiscValue(harness.window->i_id.text(), NumberText(2),
                                   QStringLiteral("Second & <Last>"));
  const auto names = [&] { return harness.device.journal().filter("SoundName="); };
  const struct {
    int32_t track;
    QStringList named;
  } cases[] = {
      {1, {"SoundName=Track:  1"}},
      {1, {}},
      {2, {"SoundName=Second & <Last>"}},
      {2, {}},
  };
  for (const auto& each : cases) {
    standOn(each.track, 100, true);
    harness.window->Timer3_Timer();
    harness.window->Timer3_Timer();
    EXPECT_EQ(names(), each.named) << "track " << each.track;
  }
}
