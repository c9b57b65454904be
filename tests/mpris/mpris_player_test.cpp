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
#include <vector>

#include "common/number_text.h"
#include "fakes/fake_window_host.h"
#include "private_session_bus.h"

using fakes::FakeWindowHost;
using mpris_test::PrivateSessionBus;

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.sonavel");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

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

// Keeps every PropertiesChanged signal the player's object sends.
class PropertiesChangedRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<QVariantMap> received;

 public slots:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated) {
    EXPECT_EQ(interface, kPlayer);
    EXPECT_TRUE(invalidated.isEmpty());
    received.push_back(changed);
  }
};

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

  void saveName(const QString& key, const QString& value) {
    host.discCatalogue.WriteDiscValue(host.discId, key, value);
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
      {kPlayer, "CanSeek", false},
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
       {"CanControl", "CanGoNext", "CanGoPrevious", "CanPause", "CanPlay", "Metadata",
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
      {kPlayer, "Seek", {qlonglong{5000000}}},
      {kRoot, "Quit", {true}},
      {kProperties,
       "Set",
       {kPlayer, "PlaybackStatus", QVariant::fromValue(QDBusVariant("Paused"))}},
      {kProperties, "Set", {kPlayer, "Position", QVariant::fromValue(QDBusVariant(qlonglong{0}))}},
      {kProperties, "Set", {kRoot, "Identity", QVariant::fromValue(QDBusVariant("Other"))}},
      {kProperties, "Get", {kPlayer, "Volume"}},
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
  EXPECT_TRUE(host.fakeDevice.commands().isEmpty());
  for (const char* name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanControl"}) {
    EXPECT_EQ(property(kPlayer, QString::fromLatin1(name)), false) << name;
  }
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

#include "mpris_player_test.moc"

TEST_F(MprisPlayerTest, ShowsNamesFoundOnlineAndTheirCoverAsAFileUrl) {
  EXPECT_FALSE(metadata().contains(QStringLiteral("mpris:artUrl")));
  FoundOnline found;
  found.names.title = QStringLiteral("Found Album");
  found.names.performer = QStringLiteral("Found Artist");
  found.names.trackTitles = {QStringLiteral("Found One")};
  found.coverFile =
      QStringLiteral("/home/user one/.cache/sonavel/49HHV7Eb8UKF3aQiNmu1GR8vKTY-.jpg");
  host.discCatalogue.setFoundOnline(host.discId, found);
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
