// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cdaudio/device/command_words.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "common/number_text.h"
#include "fakes/fake_window_host.h"
#include "mpris/mpris_bus_recorders.h"
#include "mpris/mpris_player.h"
#include "mpris/private_session_bus.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/own_sink_input.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

using fakes::FakeWindowHost;
using mpris_test::kPath;
using mpris_test::kPlayer;
using mpris_test::kProperties;
using mpris_test::kService;
using mpris_test::PrivateSessionBus;
using mpris_test::PropertiesChangedRecorder;
using mpris_test::SeekedRecorder;

namespace {

// Runs the event loop until `condition` holds, for five seconds at most.
bool WaitUntil(const std::function<bool()>& condition) {
  return support::WaitUntil(condition, std::chrono::seconds(5));
}

// The player over the real device on the test sound server: what the desktop
// asks through the bus is heard, and the mixer's changes reach the desktop.
class MprisPlayerOnSoundServerTest : public ::testing::Test {
 protected:
  // Two 40 s tracks of noise over their tones, so that a piece of either is
  // found at one place only.
  struct RealDeviceHost : FakeWindowHost {
    explicit RealDeviceHost(const QString& cue) : FakeWindowHost({40000, 40000}), disc(cue) {
      disc.setDeviceType(QStringLiteral("CdAudio"));
      disc.setCommand(CommandWord::kOpen);
      disc.setTimeFormat(0);
    }
    CdAudioDevice& device() override { return disc; }
    DiscTransportCdAudioDevice disc;
  };

  void SetUp() override {
    if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
      GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests, which starts the "
                      "test sound server";
    }
    ASSERT_TRUE(bus.isUp());
    const QString cue = images.path(QStringLiteral("disc.cue"));
    const DiscImages::Run made = DiscImages::runGenerator(
        {QStringLiteral("--out"), cue, QStringLiteral("--noise"), QStringLiteral("1"),
         QStringLiteral("--track-ms"), QStringLiteral("40000"), QStringLiteral("--track-ms"),
         QStringLiteral("40000")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    image = tone_analysis::imageSamples(cue);
    host = std::make_unique<RealDeviceHost>(cue);
    host->trackText = NumberText(1);
    player = std::make_unique<MprisPlayer>(serviceBus, *host, [] {});
    player->discFound();
    ASSERT_EQ(player->serviceName(), kService);
  }

  QDBusMessage call(const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    return client.call(message, QDBus::BlockWithGui);
  }

  PrivateSessionBus bus;
  QDBusConnection serviceBus = bus.connect();
  QDBusConnection client = bus.connect();
  DiscImages images;
  std::vector<int16_t> image;
  std::unique_ptr<RealDeviceHost> host;
  std::unique_ptr<MprisPlayer> player;
};

}  // namespace

TEST_F(MprisPlayerOnSoundServerTest, SetPositionIsHeardFromThereAndTold) {
  constexpr int kRate = MonitorRecording::kSampleRate;
  const MonitorRecording recording;
  SeekedRecorder seeked;
  ASSERT_TRUE(client.connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &seeked,
                             SLOT(seeked(qlonglong))));
  host->disc.setCommand(CommandWord::kPlay);
  ASSERT_TRUE(WaitUntil([&] { return host->disc.Position() >= 500; }));

  const auto sent = MonitorRecording::Clock::now();
  const QDBusMessage reply =
      call(kPlayer, QStringLiteral("SetPosition"),
           {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/sonavel/track/1"))),
            qlonglong{30'000'000}});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !seeked.received.empty(); }));
  EXPECT_EQ(seeked.received, std::vector<qlonglong>{30'000'000});
  ASSERT_TRUE(WaitUntil([&] {
    return host->disc.Position() >= 30600 &&
           recording.covers(MonitorRecording::Clock::now() - std::chrono::milliseconds(50));
  }));
  EXPECT_EQ(host->disc.Track(), 1);

  // Half a second of track 1 from 30 s on, heard whole after the call.
  const auto wanted = std::span<const int16_t>(image).subspan(30 * kRate, kRate / 2);
  const auto all = recording.samples();
  // The recording may place a sample a few milliseconds early (the null sink
  // renders a little ahead), so the search starts that much before the call:
  // before it the disc had played only its first second.
  constexpr std::chrono::milliseconds kRecordingClockError(50);
  const auto at = tone_analysis::find(all, wanted.first(kRate / 50),
                                      static_cast<std::size_t>(std::max<int64_t>(
                                          recording.sampleAt(sent - kRecordingClockError), 0)));
  ASSERT_TRUE(at) << "30 s into track 1 was never heard";
  ASSERT_GE(all.size(), *at + wanted.size());
  EXPECT_TRUE(
      std::equal(wanted.begin(), wanted.end(), all.begin() + static_cast<std::ptrdiff_t>(*at)));
}

TEST_F(MprisPlayerOnSoundServerTest, VolumeIsTheStreamsOwnFromEitherSide) {
  PropertiesChangedRecorder changes;
  ASSERT_TRUE(client.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"),
                             &changes, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
  host->disc.setCommand(CommandWord::kPlay);
  std::optional<own_sink_input::SinkInput> stream;
  ASSERT_TRUE(WaitUntil([&] { return (stream = own_sink_input::Find()).has_value(); }));
  player->playbackTicked();

  // Set through the bus: the stream's volume on the server.
  const QDBusMessage reply =
      call(kProperties, QStringLiteral("Set"),
           {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.25))});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_TRUE(WaitUntil([&] {
    const auto now = own_sink_input::Find();
    return now && now->volume == 0.25;
  })) << "the stream's volume never became 25 %";

  // Set by a mixer: told to the desktop.
  const std::string index = std::to_string(stream->index);
  ASSERT_EQ(own_sink_input::Pactl({"set-sink-input-volume", index, "70%"}).exitCode, 0);
  std::optional<double> told;
  EXPECT_TRUE(WaitUntil([&] {
    player->playbackTicked();
    for (const QVariantMap& each : changes.received) {
      if (each.contains(QStringLiteral("Volume"))) {
        told = each.value(QStringLiteral("Volume")).toDouble();
      }
    }
    return told && std::abs(*told - 0.7) < 0.001;
  })) << "the mixer's 70 % was never told; last told: "
      << told.value_or(-1);
  const QDBusMessage read =
      call(kProperties, QStringLiteral("Get"), {kPlayer, QStringLiteral("Volume")});
  EXPECT_NEAR(read.arguments().value(0).value<QDBusVariant>().variant().toDouble(), 0.7, 0.001);
}
