// SPDX-License-Identifier: GPL-3.0-or-later
// The device's stream as the sound server and its mixers see it: the names it
// carries, its own volume changed from either side, a role-based policy's
// pause for a call, and a seek heard from where it went.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "support/child_process.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/own_sink_input.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using support::WaitUntil;
using Clock = MonitorRecording::Clock;
using Request = CdAudioDevice::SoundRequest;

constexpr int kRate = MonitorRecording::kSampleRate;
using own_sink_input::Pactl;
using own_sink_input::Property;

class SoundServerStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
      GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests, which starts the "
                      "test sound server";
    }
  }

  // Two 40 s tracks of noise over their tones: a piece of either is found at
  // one place only.
  void openDisc() {
    cue_ = images_.path(QStringLiteral("disc.cue"));
    const DiscImages::Run made = DiscImages::runGenerator(
        {QStringLiteral("--out"), cue_, QStringLiteral("--noise"), QStringLiteral("1"),
         QStringLiteral("--track-ms"), QStringLiteral("40000"), QStringLiteral("--track-ms"),
         QStringLiteral("40000")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    device_ = std::make_unique<DiscTransportCdAudioDevice>(cue_);
    device_->setDeviceType(QStringLiteral("CdAudio"));
    device_->setCommand(QStringLiteral("open"));
    device_->setTimeFormat(0);
  }

  own_sink_input::SinkInput waitForOwnStream() {
    std::optional<own_sink_input::SinkInput> input;
    EXPECT_TRUE(WaitUntil([&] { return (input = own_sink_input::Find()).has_value(); }))
        << "the device's stream never showed on the server";
    return input.value_or(own_sink_input::SinkInput{});
  }

  DiscImages images_;
  QString cue_;
  std::unique_ptr<DiscTransportCdAudioDevice> device_;
};

TEST_F(SoundServerStreamTest, TheStreamNamesTheProgramItsRoleAndTheTrack) {
  openDisc();
  device_->setSoundName(QStringLiteral("Überture & <Intro>"));
  device_->setCommand(QStringLiteral("play"));
  const own_sink_input::SinkInput input = waitForOwnStream();
  const struct {
    const char* property;
    QString value;
  } expected[] = {
      {"media.role", QStringLiteral("music")},
      {"application.name", QStringLiteral("Sonavel")},
      {"application.id", QStringLiteral("io.github.sonavel.Sonavel")},
      {"application.icon_name", QStringLiteral("sonavel")},
      {"media.name", QStringLiteral("Überture & <Intro>")},
  };
  for (const auto& each : expected) {
    EXPECT_EQ(QString::fromStdString(Property(input, each.property)), each.value) << each.property;
  }

  // The next track's name, on the same stream, playing or not.
  for (const char* name : {"Second", "Third"}) {
    device_->setSoundName(QString::fromLatin1(name));
    EXPECT_TRUE(WaitUntil([&] {
      const auto now = own_sink_input::Find();
      return now && Property(*now, "media.name") == name && now->index == input.index;
    })) << name;
    device_->setCommand(QStringLiteral("stop"));
  }
}

TEST_F(SoundServerStreamTest, VolumeIsTheStreamsOwnAndFollowsTheMixer) {
  openDisc();
  const ChildProcess sinkBefore = Pactl({"get-sink-volume", "out"});
  device_->setCommand(QStringLiteral("play"));
  const std::string index = std::to_string(waitForOwnStream().index);

  device_->setVolume(0.25);
  EXPECT_DOUBLE_EQ(device_->Volume(), 0.25);
  EXPECT_TRUE(WaitUntil([&] {
    const auto input = own_sink_input::Find();
    return input && input->volume == 0.25;
  })) << "the stream's volume never became 25 %";
  EXPECT_EQ(Pactl({"get-sink-volume", "out"}).output, sinkBefore.output)
      << "the whole output's volume changed";

  // A mixer's change, while playing and while stopped.
  const struct {
    const char* percent;
    bool playing;
  } changes[] = {{"60%", true}, {"30%", false}};
  for (const auto& change : changes) {
    device_->setCommand(QString::fromLatin1(change.playing ? "play" : "stop"));
    ASSERT_EQ(Pactl({"set-sink-input-volume", index, change.percent}).exitCode, 0);
    const double wanted = std::atof(change.percent) / 100;
    EXPECT_TRUE(WaitUntil([&] { return std::abs(device_->Volume() - wanted) < 0.001; }))
        << change.percent << ": the device reads " << device_->Volume();
  }
}

// Loads a module on the test server for as long as it lives.
class ServerModule {
 public:
  explicit ServerModule(const std::string& name) {
    const ChildProcess loaded = Pactl({"load-module", name});
    if (loaded.exitCode == 0) {
      index_ = loaded.output.substr(0, loaded.output.find_first_of("\r\n"));
    }
  }
  ~ServerModule() {
    if (!index_.empty()) {
      Pactl({"unload-module", index_});
    }
  }
  bool loaded() const { return !index_.empty(); }

 private:
  std::string index_;
};

TEST_F(SoundServerStreamTest, ARoleCorkPolicyAsksForAPauseDuringACallAndPlayOnAfter) {
  const ServerModule cork("module-role-cork");
  if (!cork.loaded()) {
    GTEST_SKIP() << "this sound server has no module-role-cork (PipeWire's PulseAudio server "
                    "has none); the pause for a call is left to its session manager's policy";
  }
  openDisc();
  device_->setCommand(QStringLiteral("play"));
  waitForOwnStream();
  ASSERT_EQ(device_->TakeSoundRequest(), Request::None);

  // A call: 6 s of a stream whose role is phone, long enough for the stop
  // below to have corked the stream before the call ends, also under
  // ThreadSanitizer on a loaded machine: the policy asks to play on only a
  // stream it finds corked.
  QTemporaryDir dir;
  const QString call = dir.filePath(QStringLiteral("call.raw"));
  {
    QFile file(call);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kRate * 4 * 6, '\x10'));
  }
  ChildProcess phone;
  std::thread calling([&] {
    phone =
        ChildProcess::run({"paplay", "--raw", "--property=media.role=phone", call.toStdString()});
  });
  // Paused as the monitor pauses: the policy asks to resume only a stream
  // that was corked for it, not one that played on muted.
  std::vector<Request> heard;
  const auto listen = [&] {
    const Request request = device_->TakeSoundRequest();
    if (request != Request::None) {
      heard.push_back(request);
    }
    if (request == Request::Pause) {
      device_->setCommand(QStringLiteral("stop"));
    }
  };
  EXPECT_TRUE(WaitUntil([&] {
    listen();
    return !heard.empty();
  })) << "no request came while the call played";
  calling.join();
  ASSERT_EQ(phone.exitCode, 0) << phone.errors;
  EXPECT_TRUE(WaitUntil([&] {
    listen();
    return heard.size() >= 2;
  })) << "no request came after the call";
  EXPECT_EQ(heard, (std::vector<Request>{Request::Pause, Request::Resume}));
}

TEST_F(SoundServerStreamTest, ASeekIsHeardFromWhereItWent) {
  const MonitorRecording recording;
  openDisc();
  const std::vector<int16_t> image = tone_analysis::imageSamples(cue_);
  device_->setCommand(QStringLiteral("play"));
  ASSERT_TRUE(WaitUntil([&] { return device_->Position() >= 500; }));

  const auto sent = Clock::now();
  device_->SeekInTrack(30000);
  EXPECT_GE(device_->Position(), 30000);
  EXPECT_EQ(device_->Track(), 1);
  ASSERT_TRUE(WaitUntil([&] {
    return recording.covers(Clock::now() - milliseconds(50)) && device_->Position() >= 30600;
  }));

  // Half a second of the track from 30 s on, heard whole after the seek. The
  // jump is heard within milliseconds, and the recording may place a sample a
  // few milliseconds early (the null sink renders a little ahead), so the
  // search starts that much before the call: before it the disc had played
  // only its first second, so nothing from 30 s on can be found there.
  constexpr milliseconds kRecordingClockError(50);
  const auto wanted = std::span(image).subspan(30 * kRate, kRate / 2);
  const auto all = recording.samples();
  const auto at = tone_analysis::find(all, wanted.first(kRate / 50),
                                      static_cast<std::size_t>(std::max<int64_t>(
                                          recording.sampleAt(sent - kRecordingClockError), 0)));
  ASSERT_TRUE(at) << "30 s into track 1 was never heard after the seek";
  ASSERT_GE(all.size(), *at + wanted.size());
  EXPECT_TRUE(
      std::equal(wanted.begin(), wanted.end(), all.begin() + static_cast<std::ptrdiff_t>(*at)))
      << "what followed 30 s was not the track from there";
}

}  // namespace
