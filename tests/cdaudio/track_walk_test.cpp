// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>
#include <string>

#include "cdaudio/navigation/track_navigation.h"
#include "fakes/fake_cd_audio_device.h"

namespace {

using fakes::DeviceRead;
using fakes::FakeCdAudioDevice;

enum class Walk { Play, Seek };

const char* WalkName(Walk walk) {
  return walk == Walk::Play ? "PlayTrack" : "SeekTrack";
}

QStringList Repeated(const QStringList& pass, int times) {
  QStringList all;
  for (int i = 0; i < times; ++i) {
    all << pass;
  }
  return all;
}

class TrackWalkTest : public ::testing::Test {
 protected:
  // Runs the walk on `on` (the fixture's device unless told) with stderr
  // captured into walkStderr.
  void RunWalk(Walk walk, int16_t target) { RunWalk(walk, target, device); }
  void RunWalk(Walk walk, int16_t target, FakeCdAudioDevice& on) {
    on.clearLogs();
    testing::internal::CaptureStderr();
    if (walk == Walk::Play) {
      PlayTrack(on, target, walkFailures);
    } else {
      SeekTrack(on, target, walkFailures);
    }
    walkStderr = testing::internal::GetCapturedStderr();
  }

  FakeCdAudioDevice device{{1000, 2000, 3000, 4000, 5000}};
  WalkFailureReport walkFailures;
  std::string walkStderr;
};

TEST_F(TrackWalkTest, NormalDeviceTakesOneStepPerPassAndReadsTrackForEveryTest) {
  const struct {
    Walk walk;
    int32_t start;
    int32_t intoStart;  // ms into the start track
    int16_t target;
    bool playingBefore;
    QStringList commands;
    int trackReads;  // three per pass that moves, one for the pass that finds the target
  } cases[] = {
      {Walk::Seek, 3, 1500, 3, true, {}, 1},
      {Walk::Play, 5, 0, 1, true, {"Stop", "prev", "prev", "prev", "prev", "play"}, 13},
      {Walk::Seek, 2, 0, 4, false, {"next", "next"}, 7},
      {Walk::Seek, 1, 0, 5, true, {"next", "next", "next", "next"}, 13},
      // Already on the target: one step back and the walk forward again bring
      // the device to the track's start; on track 1 "prev" alone does.
      {Walk::Play, 3, 2999, 3, false, {"Stop", "prev", "next", "play"}, 5},
      {Walk::Play, 5, 5000, 5, false, {"Stop", "prev", "next", "play"}, 5},
      {Walk::Play, 1, 999, 1, true, {"Stop", "prev", "play"}, 2},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(WalkName(each.walk)) + " from " + std::to_string(each.start) + " to " +
                 std::to_string(each.target));
    device.setCurrentTrack(each.start);
    device.setPosition(device.trackStart(each.start) + each.intoStart);
    device.setPlaying(each.playingBefore);

    RunWalk(each.walk, each.target);

    EXPECT_EQ(device.commands(), each.commands);
    EXPECT_EQ(device.readCount(DeviceRead::Track), each.trackReads);
    EXPECT_EQ(device.currentTrack(), each.target);
    if (each.walk == Walk::Play) {
      EXPECT_EQ(device.position(), device.trackStart(each.target));
    }
    EXPECT_EQ(device.isPlaying(), each.walk == Walk::Play || each.playingBefore);
    EXPECT_EQ(walkStderr, "");
  }
}

TEST_F(TrackWalkTest, DeviceMovingSeveralTracksPerStepIsWalkedUntilItReportsTheTarget) {
  device.setStepSize(3);
  device.setCurrentTrack(5);

  RunWalk(Walk::Seek, 1);  // 5 -> 2 -> 1, the second step stopped by the disc's start

  EXPECT_EQ(device.commands(), QStringList({"prev", "prev"}));
  EXPECT_EQ(device.currentTrack(), 1);
  EXPECT_EQ(walkStderr, "");
}

TEST_F(TrackWalkTest, FailedTrackReadCountsAsTheTestMetInEachOfTheThreeTests) {
  const struct {
    const char* what;
    int32_t startAndTarget;
    int failingReads;  // the first reads of the walk fail
    QStringList commands;
    int trackReads;
  } cases[] = {
      {"first test: walk goes on", 3, 1, {}, 4},
      {"second test: next is sent", 3, 2, {"next", "prev"}, 4},
      {"second test on the last track", 5, 2, {"next"}, 4},
      {"third test: prev is sent", 5, 3, {"next", "prev", "next"}, 7},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    device.setCurrentTrack(each.startAndTarget);
    device.clearLogs();
    device.failRead(DeviceRead::Track, each.failingReads);

    RunWalk(Walk::Seek, static_cast<int16_t>(each.startAndTarget));

    EXPECT_EQ(device.commands(), each.commands);
    EXPECT_EQ(device.readCount(DeviceRead::Track), each.trackReads);
    EXPECT_EQ(device.currentTrack(), each.startAndTarget);
  }
}

TEST_F(TrackWalkTest, FailedCommandIsNotRepeatedAndPlayTrackGoesOnWithItsNextStep) {
  const struct {
    const char* failingWord;
    QStringList commands;
    bool playingAfter;
  } cases[] = {
      {"stop", {"Stop", "prev", "prev", "play"}, true},
      {"prev", {"Stop", "prev", "prev", "prev", "play"}, true},
      {"play", {"Stop", "prev", "prev", "play"}, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.failingWord);
    device.setCurrentTrack(3);
    device.setPlaying(true);
    device.failCommand(QString::fromLatin1(each.failingWord));

    RunWalk(Walk::Play, 1);

    EXPECT_EQ(device.commands(), each.commands);
    EXPECT_EQ(device.currentTrack(), 1);
    EXPECT_EQ(device.isPlaying(), each.playingAfter);
  }
}

TEST_F(TrackWalkTest, WalkThatNeverReachesItsTargetEndsAfterTheBoundAndSaysSoOnce) {
  const struct {
    const char* what;
    std::function<void(FakeCdAudioDevice&)> setUp;
    int16_t target;
    QStringList commandsPerPass;
    int32_t trackAfter;
  } cases[] = {
      {"target beyond the last track",
       [](FakeCdAudioDevice& d) { d.setCurrentTrack(5); },
       9,
       {"next"},
       5},
      {"stuck device",
       [](FakeCdAudioDevice& d) {
         d.setCurrentTrack(3);
         d.setStuck(true);
       },
       1,
       {"prev"},
       3},
      {"Track read always failing",
       [](FakeCdAudioDevice& d) {
         d.setCurrentTrack(3);
         d.failRead(DeviceRead::Track, FakeCdAudioDevice::kAlways);
       },
       3,
       {"next", "prev"},
       3},
      {"device jumping over the target both ways",
       [](FakeCdAudioDevice& d) {
         d.setCurrentTrack(2);
         d.setStepSize(2);
       },
       3,
       {"next", "prev"},
       2},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    FakeCdAudioDevice fresh({1000, 2000, 3000, 4000, 5000});
    each.setUp(fresh);
    walkFailures = WalkFailureReport{};

    RunWalk(Walk::Seek, each.target, fresh);

    EXPECT_EQ(fresh.commands(), Repeated(each.commandsPerPass, kMaxWalkPasses));
    EXPECT_EQ(fresh.readCount(DeviceRead::Track), 3 * kMaxWalkPasses);
    EXPECT_EQ(fresh.currentTrack(), each.trackAfter);
    EXPECT_EQ(std::count(walkStderr.begin(), walkStderr.end(), '\n'), 1) << walkStderr;
    EXPECT_NE(walkStderr.find("track " + std::to_string(each.target)), std::string::npos)
        << walkStderr;
  }
}

TEST_F(TrackWalkTest, ADeviceThatKnowsItsDiscIsGoneIsNotWalkedAndNothingIsTold) {
  device.removeDisc();
  for (const Walk walk : {Walk::Play, Walk::Seek}) {
    SCOPED_TRACE(WalkName(walk));

    RunWalk(walk, 1);

    EXPECT_EQ(device.commands(),
              walk == Walk::Play ? QStringList({"Stop", "play"}) : QStringList());
    EXPECT_EQ(walkStderr, "");
  }
}

// A device whose disc is taken out at its first step.
class DiscGoneAtTheFirstStep : public FakeCdAudioDevice {
 public:
  using FakeCdAudioDevice::FakeCdAudioDevice;
  void setCommand(const QString& commandWord) override {
    FakeCdAudioDevice::setCommand(commandWord);
    if (commandWord == QStringLiteral("next") || commandWord == QStringLiteral("prev")) {
      removeDisc();
    }
  }
};

TEST_F(TrackWalkTest, ADiscGoneOnTheWayEndsTheWalkAndNothingIsTold) {
  for (const Walk walk : {Walk::Play, Walk::Seek}) {
    SCOPED_TRACE(WalkName(walk));
    DiscGoneAtTheFirstStep goes({1000, 2000, 3000, 4000, 5000});
    goes.setCurrentTrack(1);

    RunWalk(walk, 3, goes);

    EXPECT_EQ(goes.commands(),
              walk == Walk::Play ? QStringList({"Stop", "next", "play"}) : QStringList({"next"}));
    EXPECT_EQ(walkStderr, "");
  }
}

TEST_F(TrackWalkTest, WalksThatGiveUpOneAfterAnotherAreToldOnceUntilOneArrives) {
  const struct {
    const char* what;
    bool stuck;
    Walk walk;
    int lines;
  } steps[] = {
      {"first hopeless walk", true, Walk::Play, 1}, {"second hopeless walk", true, Walk::Play, 0},
      {"hopeless seek", true, Walk::Seek, 0},       {"a walk that arrives", false, Walk::Play, 0},
      {"hopeless again", true, Walk::Seek, 1},      {"and again", true, Walk::Play, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    device.setCurrentTrack(3);
    device.setStuck(step.stuck);

    RunWalk(step.walk, 1);

    EXPECT_EQ(std::count(walkStderr.begin(), walkStderr.end(), '\n'), step.lines) << walkStderr;
  }
}

}  // namespace
