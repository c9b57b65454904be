// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/mpris_player.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cdaudio/navigation/track_navigation.h"
#include "cdaudio/navigation/walk_failure_report.h"
#include "common/number_text.h"
#include "fakes/fake_window_host.h"
#include "mpris_bus_recorders.h"
#include "private_session_bus.h"

using fakes::FakeCdAudioDevice;
using fakes::FakeWindowHost;
using mpris_test::kPath;
using mpris_test::kPlayer;
using mpris_test::kProperties;
using mpris_test::kRoot;
using mpris_test::kService;
using mpris_test::PrivateSessionBus;
using mpris_test::PropertiesChangedRecorder;
using mpris_test::SeekedRecorder;

namespace {

// Runs the event loop until `condition` holds, for five seconds at most.
bool WaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.hasExpired(5000)) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// The player on a 3-track disc after start-up found it, with a client of its
// own on the same private bus.
struct MprisPlayerTest : ::testing::Test {
  MprisPlayerTest()
      : host({60000, 50000, 40000}),
        serviceBus(bus.connect()),
        client(bus.connect()),
        player(serviceBus, host, [this] { ++quits; }) {
    host.trackText = NumberText(1);
  }

  void SetUp() override {
    ASSERT_TRUE(bus.isUp());
    ASSERT_TRUE(client.isConnected());
    player.discFound();
    ASSERT_EQ(player.serviceName(), kService);
  }

  QDBusMessage call(const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    // The player answers from this thread's event loop, which runs meanwhile.
    return client.call(message, QDBus::BlockWithGui);
  }

  QVariant property(const QString& interface, const QString& name) {
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    if (reply.arguments().isEmpty()) {
      return {};
    }
    return reply.arguments().front().value<QDBusVariant>().variant();
  }

  QVariantMap metadata() {
    return qdbus_cast<QVariantMap>(property(kPlayer, QStringLiteral("Metadata")));
  }

  void standOn(int32_t track, int32_t intoTrack, bool playing) {
    host.fakeDevice.holdOnTrack(track, intoTrack, playing);
    host.trackText = NumberText(track);
    host.fakeDevice.clearLogs();
  }

  // The editor's Save, and the scan that follows it.
  void saveName(const QString& key, const QString& value) {
    host.discCatalogue.WriteDiscValue(host.discId, key, value);
    player.namesChanged();
  }

  PrivateSessionBus bus;
  FakeWindowHost host;
  QDBusConnection serviceBus;
  QDBusConnection client;
  int quits = 0;
  MprisPlayer player;
};

}  // namespace

TEST_F(MprisPlayerTest, DescribesThePlayer) {
  const struct {
    const QString& interface;
    const char* name;
    QVariant expected;
  } cases[] = {
      {kRoot, "Identity", QStringLiteral("Sonavel")},
      {kRoot, "DesktopEntry", QStringLiteral("sonavel")},
      {kRoot, "CanQuit", true},
      {kRoot, "CanRaise", true},
      {kRoot, "HasTrackList", false},
      {kRoot, "SupportedUriSchemes", QStringList()},
      {kRoot, "SupportedMimeTypes", QStringList()},
      {kPlayer, "CanGoNext", true},
      {kPlayer, "CanGoPrevious", true},
      {kPlayer, "CanPlay", true},
      {kPlayer, "CanPause", true},
      {kPlayer, "CanControl", true},
      {kPlayer, "CanSeek", true},
      {kPlayer, "LoopStatus", QStringLiteral("Playlist")},
      {kPlayer, "Shuffle", false},
      {kPlayer, "Rate", 1.0},
      {kPlayer, "MinimumRate", 1.0},
      {kPlayer, "MaximumRate", 1.0},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(property(each.interface, QString::fromLatin1(each.name)), each.expected) << each.name;
  }
}

TEST_F(MprisPlayerTest, MethodsSendThePanelsCommandWords) {
  const struct {
    const char* method;
    bool playing;
    QStringList commands;
  } cases[] = {
      {"Play", false, {"play"}},      {"Pause", true, {"stop"}},    {"Stop", true, {"stop"}},
      {"Next", true, {"next"}},       {"Previous", true, {"prev"}}, {"PlayPause", true, {"stop"}},
      {"PlayPause", false, {"play"}},
  };
  for (const auto& each : cases) {
    standOn(2, 10000, each.playing);
    const QDBusMessage reply = call(kPlayer, QString::fromLatin1(each.method));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << each.method;
    EXPECT_EQ(host.fakeDevice.commands(), each.commands) << each.method;
  }
}

// The disc plays round (loop status "Playlist"), so Next goes round with it:
// on the last track it is track 1's start, playing or paused as before.
TEST_F(MprisPlayerTest, NextGoesRoundFromTheLastTrackToTrackOne) {
  const struct {
    int32_t track;
    bool playing;
    int32_t expectedTrack;
  } cases[] = {
      {3, true, 1},
      {3, false, 1},
      {2, true, 3},
      {1, false, 2},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE("track " + std::to_string(each.track) + (each.playing ? ", playing" : ", paused"));
    standOn(each.track, 20000, each.playing);
    host.fakeDevice.setTrackFollowsPosition(true);

    const QDBusMessage reply = call(kPlayer, QStringLiteral("Next"));

    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(host.fakeDevice.Track(), each.expectedTrack);
    EXPECT_EQ(host.fakeDevice.Mode() == CdAudioDevice::kModePlaying, each.playing);
    if (each.expectedTrack == 1) {
      EXPECT_EQ(host.fakeDevice.Position(), 0);
    }
  }
}

TEST_F(MprisPlayerTest, StatusAndPositionFollowTheDevice) {
  const struct {
    int32_t track;
    int32_t intoTrack;
    bool playing;
    QString status;
  } cases[] = {
      {2, 12345, true, "Playing"},  {2, 12345, false, "Paused"}, {2, 0, false, "Stopped"},
      {2, 50000, false, "Stopped"}, {1, 0, true, "Playing"},     {3, 39999, false, "Paused"},
  };
  for (const auto& each : cases) {
    standOn(each.track, each.intoTrack, each.playing);
    EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")), each.status)
        << "track " << each.track << " at " << each.intoTrack;
    EXPECT_EQ(property(kPlayer, QStringLiteral("Position")).toLongLong(),
              qlonglong{each.intoTrack} * 1000);
  }
}

TEST_F(MprisPlayerTest, MetadataHasTheStoredNamesOrTheMenusDefaults) {
  standOn(2, 0, true);
  QVariantMap shown = metadata();
  EXPECT_EQ(shown.value("xesam:title").toString(), QStringLiteral("Track:  2"));
  EXPECT_EQ(shown.value("xesam:album").toString(), QStringLiteral("Cd Title"));
  EXPECT_EQ(shown.value("xesam:artist").toStringList(), QStringList{"Artist"});
  EXPECT_EQ(shown.value("xesam:trackNumber").toInt(), 2);
  EXPECT_EQ(shown.value("mpris:length").toLongLong(), 50000LL * 1000);
  EXPECT_EQ(shown.value("mpris:trackid").value<QDBusObjectPath>().path(),
            QStringLiteral("/org/sonavel/track/2"));

  saveName(NumberText(2), QStringLiteral("Second <b>Song</b>"));
  saveName(QStringLiteral("TITLE"), QStringLiteral("Some Album"));
  saveName(QStringLiteral("ARTIST"), QStringLiteral("Some Band"));
  shown = metadata();
  EXPECT_EQ(shown.value("xesam:title").toString(), QStringLiteral("Second <b>Song</b>"));
  EXPECT_EQ(shown.value("xesam:album").toString(), QStringLiteral("Some Album"));
  EXPECT_EQ(shown.value("xesam:artist").toStringList(), QStringList{"Some Band"});
}

TEST_F(MprisPlayerTest, MetadataHasTheDiscsOwnNamesUntilTheUserSavesOthers) {
  host.fakeDevice.setDiscText({QStringLiteral("Disc Title"),
                               QStringLiteral("Disc Performer"),
                               {QStringLiteral("One"), QStringLiteral("Two"), QString()}});
  standOn(2, 0, true);
  QVariantMap shown = metadata();
  EXPECT_EQ(shown.value("xesam:title").toString(), QStringLiteral("Two"));
  EXPECT_EQ(shown.value("xesam:album").toString(), QStringLiteral("Disc Title"));
  EXPECT_EQ(shown.value("xesam:artist").toStringList(), QStringList{"Disc Performer"});

  standOn(3, 0, true);
  EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Track:  3"));

  saveName(NumberText(3), QStringLiteral("Third"));
  saveName(QStringLiteral("ARTIST"), QString());
  shown = metadata();
  EXPECT_EQ(shown.value("xesam:title").toString(), QStringLiteral("Third"));
  EXPECT_EQ(shown.value("xesam:album").toString(), QStringLiteral("Disc Title"));
  EXPECT_EQ(shown.value("xesam:artist").toStringList(), QStringList{QString()});
}

TEST_F(MprisPlayerTest, MetadataIsReadOnATrackChangeOrNewNamesNotAtEveryTick) {
  PropertiesChangedRecorder recorder;
  ASSERT_TRUE(client.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"),
                             &recorder,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
  standOn(2, 0, true);
  player.playbackTicked();
  property(kRoot, QStringLiteral("Identity"));
  recorder.received.clear();

  // Written behind the player's back: neither the ticks nor a read of the
  // property go to the catalogue for it.
  host.discCatalogue.WriteDiscValue(host.discId, NumberText(2), QStringLiteral("Two"));
  host.discCatalogue.WriteDiscValue(host.discId, NumberText(3), QStringLiteral("Three"));
  for (int tick = 0; tick < 3; ++tick) {
    player.playbackTicked();
  }
  EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Track:  2"));
  EXPECT_TRUE(recorder.received.empty());

  // A scan (after the editor's Save, or of a new disc) reads the names again,
  // and so does the next track.
  player.namesChanged();
  EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Two"));
  host.discCatalogue.WriteDiscValue(host.discId, NumberText(2), QStringLiteral("Second"));
  standOn(3, 0, true);
  player.playbackTicked();
  ASSERT_TRUE(WaitUntil([&] { return !recorder.received.empty(); }));
  EXPECT_EQ(qdbus_cast<QVariantMap>(recorder.received.front().value("Metadata"))
                .value("xesam:title")
                .toString(),
            QStringLiteral("Three"));
}

TEST_F(MprisPlayerTest, TellsOfChangesOnceAndOfNothingElse) {
  PropertiesChangedRecorder recorder;
  ASSERT_TRUE(client.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"),
                             &recorder,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
  standOn(1, 0, false);

  const struct {
    const char* what;
    std::function<void()> change;
    QStringList changedProperties;
  } cases[] = {
      {"play", [&] { standOn(1, 0, true); }, {"PlaybackStatus"}},
      {"next track", [&] { standOn(2, 0, true); }, {"Metadata"}},
      {"stop inside the track", [&] { standOn(2, 3000, false); }, {"PlaybackStatus"}},
      {"a name saved", [&] { saveName(NumberText(2), "Two"); }, {"Metadata"}},
      {"an album title saved", [&] { saveName("TITLE", "Album"); }, {"Metadata"}},
      {"disc gone",
       [&] { host.fakeDevice.removeDisc(); },
       {"CanControl", "CanGoNext", "CanGoPrevious", "CanPause", "CanPlay", "CanSeek", "Metadata",
        "PlaybackStatus"}},
  };
  for (const auto& each : cases) {
    // Ticks without a change say nothing: their signal would come first.
    player.playbackTicked();
    player.playbackTicked();
    each.change();
    player.playbackTicked();
    ASSERT_TRUE(WaitUntil([&] { return !recorder.received.empty(); })) << each.what;
    player.playbackTicked();
    // A round trip: anything the last tick sent has arrived by its answer.
    property(kRoot, QStringLiteral("Identity"));
    ASSERT_EQ(recorder.received.size(), 1u) << each.what;
    EXPECT_EQ(recorder.received.front().keys(), each.changedProperties) << each.what;
    recorder.received.clear();
  }
}

TEST_F(MprisPlayerTest, SeekAndSetPositionMoveInTheCurrentTrackAndTellWhereTo) {
  SeekedRecorder recorder;
  ASSERT_TRUE(client.connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &recorder,
                             SLOT(seeked(qlonglong))));
  const QDBusObjectPath track2(QStringLiteral("/org/sonavel/track/2"));
  const QDBusObjectPath track3(QStringLiteral("/org/sonavel/track/3"));
  // On track 2 (50 s long), 10 s in.
  const struct {
    const char* what;
    const char* method;
    QVariantList arguments;
    const char* seekSent;  // nullptr: none, and nothing told
    int32_t track;         // where the device then stands
    qlonglong seekedUs;
  } cases[] = {
      {"on", "Seek", {qlonglong{5'000'000}}, "SeekInTrack=15000", 2, 15'000'000},
      {"back before the start", "Seek", {qlonglong{-20'000'000}}, "SeekInTrack=-10000", 2, 0},
      {"past the end", "Seek", {qlonglong{45'000'000}}, "SeekInTrack=55000", 3, 0},
      {"by the most there is",
       "Seek",
       {std::numeric_limits<qlonglong>::max()},
       "SeekInTrack=2147483647",
       3,
       0},
      {"back by the most there is",
       "Seek",
       {std::numeric_limits<qlonglong>::min()},
       "SeekInTrack=-2147483648",
       2,
       0},
      {"to 30 s",
       "SetPosition",
       {QVariant::fromValue(track2), qlonglong{30'000'000}},
       "SeekInTrack=30000",
       2,
       30'000'000},
      {"to the last microsecond",
       "SetPosition",
       {QVariant::fromValue(track2), qlonglong{50'000'000}},
       "SeekInTrack=50000",
       3,
       0},
      {"another track's",
       "SetPosition",
       {QVariant::fromValue(track3), qlonglong{30'000'000}},
       nullptr,
       2,
       0},
      {"before the start",
       "SetPosition",
       {QVariant::fromValue(track2), qlonglong{-1}},
       nullptr,
       2,
       0},
      {"past the end",
       "SetPosition",
       {QVariant::fromValue(track2), qlonglong{50'000'001}},
       nullptr,
       2,
       0},
  };
  for (const bool playing : {true, false}) {
    for (const auto& each : cases) {
      SCOPED_TRACE(std::string(each.method) + " " + each.what + (playing ? " playing" : ""));
      host.fakeDevice.setTrackFollowsPosition(true);
      host.fakeDevice.setCurrentTrack(2);
      host.fakeDevice.setPosition(host.fakeDevice.trackStart(2) + 10000);
      host.fakeDevice.setPlaying(playing);
      host.trackText = NumberText(2);
      host.fakeDevice.clearLogs();
      recorder.received.clear();

      const QDBusMessage reply = call(kPlayer, QString::fromLatin1(each.method), each.arguments);

      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
      EXPECT_TRUE(host.fakeDevice.commands().isEmpty());
      EXPECT_EQ(host.fakeDevice.isPlaying(), playing);
      EXPECT_EQ(host.fakeDevice.currentTrack(), each.track);
      if (each.seekSent == nullptr) {
        EXPECT_TRUE(host.fakeDevice.journal().isEmpty());
        property(kRoot, QStringLiteral("Identity"));  // a signal sent would be here by now
        EXPECT_TRUE(recorder.received.empty());
        EXPECT_EQ(property(kPlayer, QStringLiteral("Position")).toLongLong(), 10'000'000);
        continue;
      }
      EXPECT_EQ(host.fakeDevice.journal(), QStringList{QString::fromLatin1(each.seekSent)});
      ASSERT_TRUE(WaitUntil([&] { return !recorder.received.empty(); }));
      EXPECT_EQ(recorder.received, std::vector<qlonglong>{each.seekedUs});
      EXPECT_EQ(property(kPlayer, QStringLiteral("Position")).toLongLong(), each.seekedUs);
      // The tick after the jump does not tell of it again.
      recorder.received.clear();
      player.playbackTicked();
      property(kRoot, QStringLiteral("Identity"));
      EXPECT_TRUE(recorder.received.empty());
    }
  }
}

TEST_F(MprisPlayerTest, TheTickTellsOfJumpsMadeElsewhereButNotOfPlayingOn) {
  SeekedRecorder recorder;
  ASSERT_TRUE(client.connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &recorder,
                             SLOT(seeked(qlonglong))));
  FakeCdAudioDevice& device = host.fakeDevice;
  WalkFailureReport walks;
  // A tick whose jump, if any, is told and forgotten.
  const auto settle = [&] {
    player.playbackTicked();
    property(kRoot, QStringLiteral("Identity"));
    recorder.received.clear();
  };
  const auto nextAtTrackEnd = [&] {
    // What the playback monitor does at a track's end.
    if (device.Track() == device.Tracks()) {
      PlayTrack(device, 1, walks);
    } else {
      device.setCommand(QStringLiteral("next"));
    }
  };
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<qlonglong> seeked;
  } cases[] = {
      {"playing on", [&] { device.advance(100); }, {}},
      {"stopping", [&] { device.setCommand(QStringLiteral("stop")); }, {}},
      {"standing stopped", [] {}, {}},
      {"playing again", [&] { device.setCommand(QStringLiteral("play")); }, {}},
      {"next inside the track", [&] { device.setCommand(QStringLiteral("next")); }, {0}},
      {"playing on", [&] { device.advance(200); }, {}},
      {"prev 200 ms in", [&] { device.setCommand(QStringLiteral("prev")); }, {0}},
      {"a track picked from the menu",
       [&] {
         device.advance(2000);
         PlayTrack(device, 3, walks);
       },
       {0}},
      {"the same track picked again",
       [&] {
         device.advance(200);
         settle();
         PlayTrack(device, 3, walks);
       },
       {0}},
      {"playing to the track's end",
       [&] {
         device.holdOnTrack(1, 59950, true);
         settle();
         device.advance(100);
       },
       {}},
      {"the monitor's next", [&] { nextAtTrackEnd(); }, {}},
      {"playing to the disc's end",
       [&] {
         device.holdOnTrack(3, 39950, true);
         settle();
         device.advance(100);
       },
       {}},
      {"the monitor's wrap to track 1", [&] { nextAtTrackEnd(); }, {}},
      {"the position set 20 s on", [&] { device.setPosition(20000); }, {20'000'000}},
  };
  device.setCommand(QStringLiteral("play"));
  device.advance(5000);
  settle();
  for (const auto& each : cases) {
    each.change();
    player.playbackTicked();
    // A round trip: anything the tick sent has arrived by its answer.
    property(kRoot, QStringLiteral("Identity"));
    EXPECT_EQ(recorder.received, each.seeked) << each.what;
    recorder.received.clear();
  }
}

TEST_F(MprisPlayerTest, WrongCallsGetAnErrorAndChangeNothing) {
  standOn(2, 10000, true);
  const struct {
    const QString& interface;
    const char* method;
    QVariantList arguments;
  } cases[] = {
      {kPlayer, "Next", {5}},
      {kPlayer, "Play", {QStringLiteral("now")}},
      {kPlayer, "Jump", {}},
      {kPlayer, "Seek", {QStringLiteral("far")}},
      {kPlayer, "SetPosition", {qlonglong{5000000}}},
      {kProperties, "Set", {kPlayer, "LoopStatus", QVariant::fromValue(QDBusVariant("None"))}},
      {kProperties, "Set", {kPlayer, "Shuffle", QVariant::fromValue(QDBusVariant(true))}},
      {kProperties, "Set", {kPlayer, "Rate", QVariant::fromValue(QDBusVariant(2.0))}},
      {kRoot, "Quit", {true}},
      {kProperties,
       "Set",
       {kPlayer, "PlaybackStatus", QVariant::fromValue(QDBusVariant("Paused"))}},
      {kProperties, "Set", {kPlayer, "Position", QVariant::fromValue(QDBusVariant(qlonglong{0}))}},
      {kProperties, "Set", {kRoot, "Identity", QVariant::fromValue(QDBusVariant("Other"))}},
      {kProperties, "Set", {kPlayer, "Volume", QVariant::fromValue(QDBusVariant("loud"))}},
      {kProperties, "Get", {kPlayer, "Balance"}},
  };
  for (const auto& each : cases) {
    const QDBusMessage reply =
        call(each.interface, QString::fromLatin1(each.method), each.arguments);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << each.method;
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(host.fakeDevice.commands().isEmpty());
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")), QStringLiteral("Playing"));
  EXPECT_EQ(property(kRoot, QStringLiteral("Identity")), QStringLiteral("Sonavel"));
}

TEST_F(MprisPlayerTest, WithoutADiscNothingCanBeControlled) {
  host.fakeDevice.removeDisc();
  host.fakeDevice.clearLogs();
  for (const char* method : {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"}) {
    EXPECT_EQ(call(kPlayer, QString::fromLatin1(method)).type(), QDBusMessage::ReplyMessage);
  }
  EXPECT_EQ(call(kPlayer, QStringLiteral("Seek"), {qlonglong{1000000}}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_TRUE(host.fakeDevice.commands().isEmpty());
  EXPECT_FALSE(host.fakeDevice.journal().join(' ').contains("SeekInTrack"));
  for (const char* name :
       {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"}) {
    EXPECT_EQ(property(kPlayer, QString::fromLatin1(name)), false) << name;
  }
}

// A rescan (after the editor's Save) stops the sound, steps through every
// track and plays track 1: what the desktop asks meanwhile would be undone.
TEST_F(MprisPlayerTest, WhileTheTracksAreMeasuredNothingCanBeControlled) {
  standOn(2, 10000, true);
  host.measuring = true;
  for (const char* method : {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"}) {
    EXPECT_EQ(call(kPlayer, QString::fromLatin1(method)).type(), QDBusMessage::ReplyMessage);
  }
  EXPECT_EQ(call(kPlayer, QStringLiteral("Seek"), {std::numeric_limits<qlonglong>::max()}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_TRUE(host.fakeDevice.commands().isEmpty());
  EXPECT_TRUE(host.fakeDevice.journal().isEmpty());
  const char* controls[] = {"CanGoNext", "CanGoPrevious", "CanPlay",
                            "CanPause",  "CanSeek",       "CanControl"};
  for (const char* name : controls) {
    EXPECT_EQ(property(kPlayer, QString::fromLatin1(name)), false) << name;
  }
  host.measuring = false;
  for (const char* name : controls) {
    EXPECT_EQ(property(kPlayer, QString::fromLatin1(name)), true) << name;
  }
}

namespace {

// Start-up has found the disc; its scan is still to come.
struct MprisPlayerBeforeTheScanTest : MprisPlayerTest {
  void SetUp() override {
    ASSERT_TRUE(bus.isUp());
    ASSERT_TRUE(client.isConnected());
    host.measuring = true;
    player.discFound();
  }
};

}  // namespace

// A client that waits for the name and seeks at once (past the end of track 1,
// at 0:00) must not have its seek undone by the scan's play of track 1.
TEST_F(MprisPlayerBeforeTheScanTest, TheNameComesOnceTheScanIsOverAndASeekThenHolds) {
  EXPECT_TRUE(player.serviceName().isEmpty());
  player.playbackTicked();  // the monitor ticks while the scan waits
  EXPECT_TRUE(player.serviceName().isEmpty());
  EXPECT_FALSE(client.interface()->isServiceRegistered(kService).value());

  host.measuring = false;
  standOn(1, 0, false);
  player.playbackTicked();
  ASSERT_EQ(player.serviceName(), kService);
  EXPECT_TRUE(client.interface()->isServiceRegistered(kService).value());
  host.fakeDevice.setTrackFollowsPosition(true);
  EXPECT_EQ(call(kPlayer, QStringLiteral("Seek"), {std::numeric_limits<qlonglong>::max()}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(host.fakeDevice.journal(), QStringList{QStringLiteral("SeekInTrack=2147483647")});
  EXPECT_EQ(host.fakeDevice.currentTrack(), 2);
}

TEST_F(MprisPlayerBeforeTheScanTest, AProgramEndingBeforeTheScanNeverTakesTheName) {
  player.programEnding();
  host.measuring = false;
  player.playbackTicked();
  EXPECT_TRUE(player.serviceName().isEmpty());
}

// A key the desktop binds to Raise is the keyboard's way to the panel.
TEST_F(MprisPlayerTest, RaiseShowsThePanel) {
  const QDBusMessage reply = call(kRoot, QStringLiteral("Raise"));
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(host.panelShowings, 1);
  EXPECT_TRUE(host.fakeDevice.commands().isEmpty());
}

TEST_F(MprisPlayerTest, QuitEndsTheProgramAfterAnswering) {
  const QDBusMessage reply = call(kRoot, QStringLiteral("Quit"));
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(WaitUntil([&] { return quits == 1; }));
}

// A client that fires and forgets: the call is marked as wanting no answer.
TEST_F(MprisPlayerTest, QuitEndsTheProgramAlsoWhenNoAnswerIsWanted) {
  ASSERT_TRUE(client.send(QDBusMessage::createMethodCall(kService, kPath, kRoot, "Quit")));
  EXPECT_TRUE(WaitUntil([&] { return quits == 1; }));
}

TEST_F(MprisPlayerTest, ASecondCopyTakesItsOwnName) {
  FakeWindowHost otherHost;
  MprisPlayer second(bus.connect(), otherHost, [] {});
  second.discFound();
  EXPECT_EQ(second.serviceName(),
            kService + ".instance" + QString::number(QCoreApplication::applicationPid()));
  EXPECT_TRUE(client.interface()->isServiceRegistered(second.serviceName()).value());
  EXPECT_TRUE(client.interface()->isServiceRegistered(kService).value());
}

TEST_F(MprisPlayerTest, EndingReleasesTheNameWithoutRunningOtherHandlers) {
  bool otherHandlerRan = false;
  QObject context;
  QTimer::singleShot(0, &context, [&] { otherHandlerRan = true; });
  player.programEnding();
  EXPECT_FALSE(otherHandlerRan);
  EXPECT_TRUE(player.serviceName().isEmpty());
  EXPECT_FALSE(client.interface()->isServiceRegistered(kService).value());
  // The event was waiting all along.
  EXPECT_TRUE(WaitUntil([&] { return otherHandlerRan; }));
}

TEST(MprisPlayerWithoutBusTest, SaysSoOnceAndControlsNothing) {
  FakeWindowHost host;
  MprisPlayer player(QDBusConnection(QStringLiteral("no-such-connection")), host, [] {});
  testing::internal::CaptureStderr();
  player.discFound();
  player.playbackTicked();
  player.programEnding();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no D-Bus session bus"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_TRUE(player.serviceName().isEmpty());
}

TEST_F(MprisPlayerTest, ShowsNamesFoundOnlineAndTheirCoverAsAFileUrl) {
  EXPECT_FALSE(metadata().contains(QStringLiteral("mpris:artUrl")));
  FoundOnline found;
  found.names.title = QStringLiteral("Found Album");
  found.names.performer = QStringLiteral("Found Artist");
  found.names.trackTitles = {QStringLiteral("Found One")};
  found.coverFile =
      QStringLiteral("/home/user one/.cache/sonavel/49HHV7Eb8UKF3aQiNmu1GR8vKTY-.jpg");
  host.discCatalogue.setFoundOnline(host.discId, found);
  player.namesChanged();  // as the main window tells it
  const QVariantMap shown = metadata();
  EXPECT_EQ(shown.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Found Album"));
  EXPECT_EQ(shown.value(QStringLiteral("xesam:artist")).toStringList(),
            QStringList{QStringLiteral("Found Artist")});
  EXPECT_EQ(shown.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Found One"));
  EXPECT_EQ(
      shown.value(QStringLiteral("mpris:artUrl")).toString(),
      QStringLiteral("file:///home/user%20one/.cache/sonavel/49HHV7Eb8UKF3aQiNmu1GR8vKTY-.jpg"));
  // A name the user saved comes first.
  saveName(QStringLiteral("TITLE"), QStringLiteral("Saved"));
  EXPECT_EQ(metadata().value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Saved"));
}
