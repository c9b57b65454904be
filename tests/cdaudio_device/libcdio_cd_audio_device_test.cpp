#include "cdaudio/libcdio_cd_audio_device.h"

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <future>
#include <memory>
#include <numeric>

#include "blocking_disc_source.h"
#include "cdaudio/device_error.h"
#include "cdaudio/libcdio_disc_source.h"
#include "cdaudio/silent_transport.h"
#include "cdaudio/sound_transport.h"
#include "manual_clock.h"
#include "support/disc_images.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

using std::chrono::milliseconds;

constexpr int32_t kPlaying = CdAudioDevice::kModePlaying;
constexpr int32_t kStopped = CdAudioDevice::kModeStopped;
constexpr int32_t kNotReady = CdAudioDevice::kModeNotReady;

class LibcdioCdAudioDeviceTest : public testing::Test {
 protected:
  // An opened device on `source`, playing silently by the test's clock.
  std::unique_ptr<LibcdioCdAudioDevice> openDevice(const QString& source) {
    auto device =
        std::make_unique<LibcdioCdAudioDevice>(std::make_unique<LibcdioDiscSource>(source),
                                               std::make_unique<SilentTransport>(clock_), clock_);
    device->setDeviceType(QStringLiteral("CdAudio"));
    device->setCommand(QStringLiteral("open"));
    device->setTimeFormat(0);
    return device;
  }

  std::unique_ptr<LibcdioCdAudioDevice> openDisc(const std::vector<int32_t>& frames) {
    return openDevice(images_.make(QStringLiteral("disc"), frames));
  }

  static void expectNoDisc(CdAudioDevice& device) {
    EXPECT_EQ(device.Length(), 0);
    EXPECT_EQ(device.Tracks(), 0);
    EXPECT_EQ(device.Track(), 0);
    EXPECT_EQ(device.TrackLength(), 0);
    EXPECT_EQ(device.Position(), 0);
    EXPECT_EQ(device.Mode(), kNotReady);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  DiscImages images_;
};

// --- the table of contents in milliseconds

struct DiscShape {
  const char* name;
  std::vector<int32_t> frames;
};

std::vector<int32_t> ninetyNineAwkwardTracks() {
  const int32_t awkward[] = {1, 74, 76, 224, 75, 2, 149, 151};
  std::vector<int32_t> frames;
  for (int i = 0; i < 99; ++i) {
    frames.push_back(awkward[i % std::size(awkward)]);
  }
  return frames;
}

class LibcdioCdAudioDeviceLengths : public LibcdioCdAudioDeviceTest,
                                    public testing::WithParamInterface<DiscShape> {};

TEST_P(LibcdioCdAudioDeviceLengths, WalkingTheDiscReadsEveryRoundedLength) {
  const auto& frames = GetParam().frames;
  const auto expected = expectedBoundariesMs(frames);
  auto device = openDisc(frames);
  const auto count = static_cast<int32_t>(frames.size());

  ASSERT_EQ(device->Tracks(), count);
  EXPECT_EQ(device->Length(), expected.back());
  int32_t sum = 0;
  for (int32_t k = 1; k <= count; ++k) {
    ASSERT_EQ(device->Track(), k);
    EXPECT_EQ(device->Position(), sum);
    EXPECT_EQ(device->TrackLength(), expected[k] - expected[k - 1]) << "track " << k;
    sum += device->TrackLength();
    device->setCommand(QStringLiteral("next"));
  }
  EXPECT_EQ(sum, device->Length());
}

INSTANTIATE_TEST_SUITE_P(Discs, LibcdioCdAudioDeviceLengths,
                         testing::Values(DiscShape{"OneFrame", {1}},
                                         DiscShape{"ThreeTracks", {74, 1, 76}},
                                         DiscShape{"NinetyNineTracks", ninetyNineAwkwardTracks()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibcdioCdAudioDeviceTest, CountsADataTrackAndItsLength) {
  auto device = openDevice(images_.make(QStringLiteral("disc"), {75}, 150));
  EXPECT_EQ(device->Tracks(), 2);
  EXPECT_EQ(device->Length(), 3000);
  device->setCommand(QStringLiteral("next"));
  EXPECT_EQ(device->Track(), 2);
  EXPECT_EQ(device->TrackLength(), 2000);
}

// --- no disc

struct NoDiscSource {
  const char* name;
  QString (*make)(DiscImages&);
};

class LibcdioCdAudioDeviceNoDisc : public LibcdioCdAudioDeviceTest,
                                   public testing::WithParamInterface<NoDiscSource> {};

TEST_P(LibcdioCdAudioDeviceNoDisc, ReadsZeroAndNotReadyWhateverItIsSent) {
  auto device = openDevice(GetParam().make(images_));
  expectNoDisc(*device);
  for (const char* word : {"next", "prev", "play", "next", "stop", "prev"}) {
    device->setCommand(QString::fromLatin1(word));
    clock_->advance(milliseconds(500));
    expectNoDisc(*device);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LibcdioCdAudioDeviceNoDisc,
    testing::Values(
        NoDiscSource{"NoSuchDrive",
                     [](DiscImages&) { return QStringLiteral("/dev/sonavel-no-such-drive"); }},
        NoDiscSource{"MissingImage",
                     [](DiscImages& images) { return images.path(QStringLiteral("gone.cue")); }},
        NoDiscSource{"CorruptCueSheet",
                     [](DiscImages& images) {
                       return images.write(QStringLiteral("bad.cue"), "TRACK what\nINDEX\n");
                     }},
        NoDiscSource{"CueSheetWithoutItsBin",
                     [](DiscImages& images) {
                       const QString cue = images.make(QStringLiteral("disc"), {10});
                       QFile::remove(images.path(QStringLiteral("disc.bin")));
                       return cue;
                     }},
        NoDiscSource{"OnlyADataTrack",
                     [](DiscImages& images) {
                       images.make(QStringLiteral("disc"), {1}, 100);
                       // Keep only the data track of the cue sheet.
                       return images.write(QStringLiteral("data.cue"),
                                           "FILE \"disc.bin\" BINARY\n"
                                           "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibcdioCdAudioDeviceTest, ReadsNoDiscBeforeOpenAndAfterClose) {
  auto device = std::make_unique<LibcdioCdAudioDevice>(
      std::make_unique<LibcdioDiscSource>(images_.make(QStringLiteral("disc"), {10})),
      std::make_unique<SilentTransport>(clock_), clock_);
  expectNoDisc(*device);
  device->setCommand(QStringLiteral("open"));
  EXPECT_EQ(device->Tracks(), 1);
  device->setCommand(QStringLiteral("play"));
  device->setCommand(QStringLiteral("Close"));
  expectNoDisc(*device);
  device->setCommand(QStringLiteral("OPEN"));
  EXPECT_EQ(device->Tracks(), 1);
  EXPECT_EQ(device->Mode(), kStopped);
}

struct TakingOut {
  const char* name;
  bool (*takeOut)(const QString& cue);
};

QString binBeside(const QString& cue) {
  return cue.left(cue.size() - 3) + QStringLiteral("bin");
}

class LibcdioCdAudioDeviceTakenOut : public LibcdioCdAudioDeviceTest,
                                     public testing::WithParamInterface<TakingOut> {};

TEST_P(LibcdioCdAudioDeviceTakenOut, ReadsNoDiscWithin100Ms) {
  const QString cue = images_.make(QStringLiteral("disc"), {75, 75});
  auto device = openDevice(cue);
  device->setCommand(QStringLiteral("play"));
  clock_->advance(milliseconds(100));
  ASSERT_EQ(device->Mode(), kPlaying);  // presence was checked now

  ASSERT_TRUE(GetParam().takeOut(cue));
  clock_->advance(milliseconds(99));
  EXPECT_EQ(device->Tracks(), 2) << "presence is checked at most every 100 ms";
  clock_->advance(milliseconds(1));
  expectNoDisc(*device);
  device->setCommand(QStringLiteral("next"));
  expectNoDisc(*device);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LibcdioCdAudioDeviceTakenOut,
    testing::Values(TakingOut{"Removed", [](const QString& cue) { return QFile::remove(cue); }},
                    TakingOut{"Renamed",
                              [](const QString& cue) {
                                return QFile::rename(cue, cue + QStringLiteral(".old"));
                              }},
                    TakingOut{"BinCutShort",
                              [](const QString& cue) {
                                return QFile::resize(binBeside(cue),
                                                     100 * DiscSource::kSectorBytes);
                              }},
                    TakingOut{"BinRemoved",
                              [](const QString& cue) { return QFile::remove(binBeside(cue)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a disc whose reads hang

// What lets go of a disc whose read hangs: the disc taken out and then a
// property read, or "close".
struct LettingGo {
  const char* name;
  void (*letGo)(CdAudioDevice& device, BlockingDiscSource& disc, ManualClock& clock);
};

class LibcdioCdAudioDeviceHangingRead : public testing::TestWithParam<LettingGo> {};

TEST_P(LibcdioCdAudioDeviceHangingRead, NeverWaitsForTheRead) {
  auto clock = std::make_shared<ManualClock>();
  auto source = std::make_unique<BlockingDiscSource>();
  BlockingDiscSource& disc = *source;
  auto transport = std::make_unique<SoundTransport>(disc, clock);
  LibcdioCdAudioDevice device(std::move(source), std::move(transport), clock);
  device.setCommand(QStringLiteral("open"));
  device.setCommand(QStringLiteral("play"));
  ASSERT_TRUE(disc.waitForAHangingRead(std::chrono::seconds(10)));

  auto lettingGo = std::async(std::launch::async, [&] {
    GetParam().letGo(device, disc, *clock);
    return device.Mode();
  });
  const bool returned = lettingGo.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  disc.letReadsGo();  // so that a call still waiting returns and the device can end
  EXPECT_TRUE(returned) << "the device waited for the disc's read";
  EXPECT_EQ(lettingGo.get(), kNotReady);
  EXPECT_EQ(device.Length(), 0);

  device.setCommand(QStringLiteral("open"));  // waits for the old disc to be closed
  EXPECT_FALSE(disc.closedWhileReading());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LibcdioCdAudioDeviceHangingRead,
    testing::Values(LettingGo{"TakenOut",
                              [](CdAudioDevice& device, BlockingDiscSource& disc,
                                 ManualClock& clock) {
                                disc.takeOut();
                                clock.advance(milliseconds(100));
                                device.Length();
                              }},
                    LettingGo{"Closed",
                              [](CdAudioDevice& device, BlockingDiscSource&, ManualClock&) {
                                device.setCommand(QStringLiteral("Stop"));
                                device.setCommand(QStringLiteral("close"));
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the transport

TEST_F(LibcdioCdAudioDeviceTest, PlaysOnTheClockAcrossTracksAndStopsAtTheDiscsEnd) {
  auto device = openDisc({75, 150, 75});  // 1 s, 2 s, 1 s
  EXPECT_EQ(device->Mode(), kStopped);
  EXPECT_EQ(device->Track(), 1);

  device->setCommand(QStringLiteral("play"));
  EXPECT_EQ(device->Mode(), kPlaying);
  clock_->advance(milliseconds(999));
  EXPECT_EQ(device->Position(), 999);
  EXPECT_EQ(device->Track(), 1);
  clock_->advance(milliseconds(1));
  EXPECT_EQ(device->Track(), 2);
  EXPECT_EQ(device->TrackLength(), 2000);

  clock_->advance(milliseconds(5000));
  EXPECT_EQ(device->Mode(), kStopped);
  EXPECT_EQ(device->Position(), 4000);
  EXPECT_EQ(device->Track(), 3);

  device->setCommand(QStringLiteral("play"));
  EXPECT_EQ(device->Mode(), kStopped) << "nothing is left to play";
}

TEST_F(LibcdioCdAudioDeviceTest, StopHoldsThePositionAndPlayGoesOnFromIt) {
  auto device = openDisc({75, 75});
  device->setCommand(QStringLiteral("play"));
  clock_->advance(milliseconds(300));
  device->setCommand(QStringLiteral("Stop"));
  EXPECT_EQ(device->Mode(), kStopped);
  clock_->advance(milliseconds(2000));
  EXPECT_EQ(device->Position(), 300);

  device->setCommand(QStringLiteral("play"));
  clock_->advance(milliseconds(200));
  EXPECT_EQ(device->Position(), 500);
  EXPECT_EQ(device->Mode(), kPlaying);
}

struct StepCase {
  const char* name;
  int32_t fromTrack;
  const char* word;
  int32_t toTrack;
};

class LibcdioCdAudioDeviceSteps : public LibcdioCdAudioDeviceTest,
                                  public testing::WithParamInterface<std::tuple<StepCase, bool>> {};

TEST_P(LibcdioCdAudioDeviceSteps, GoToTheTrackStartKeepingThePlayState) {
  const auto& [step, playing] = GetParam();
  const std::vector<int32_t> frames{75, 76, 74};
  const auto starts = expectedBoundariesMs(frames);
  auto device = openDisc(frames);
  for (int32_t k = 1; k < step.fromTrack; ++k) {
    device->setCommand(QStringLiteral("next"));
  }
  if (playing) {
    device->setCommand(QStringLiteral("play"));
  }
  clock_->advance(milliseconds(10));  // somewhere inside the track

  device->setCommand(QString::fromLatin1(step.word));

  EXPECT_EQ(device->Track(), step.toTrack);
  EXPECT_EQ(device->Position(), starts[step.toTrack - 1]);
  EXPECT_EQ(device->Mode(), playing ? kPlaying : kStopped);
  clock_->advance(milliseconds(10));
  EXPECT_EQ(device->Position(), starts[step.toTrack - 1] + (playing ? 10 : 0));
}

INSTANTIATE_TEST_SUITE_P(Steps, LibcdioCdAudioDeviceSteps,
                         testing::Combine(testing::Values(StepCase{"NextFromFirst", 1, "next", 2},
                                                          StepCase{"NextOnLast", 3, "NEXT", 3},
                                                          StepCase{"PrevFromLast", 3, "prev", 2},
                                                          StepCase{"PrevOnFirst", 1, "Prev", 1}),
                                          testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Playing" : "Stopped");
                         });

// --- what the device refuses

TEST_F(LibcdioCdAudioDeviceTest, RefusesUnknownWordsAndOtherTimeFormats) {
  auto device = openDisc({75});
  EXPECT_THROW(device->setCommand(QStringLiteral("eject")), DeviceError);
  EXPECT_THROW(device->setTimeFormat(10), DeviceError);
  EXPECT_EQ(device->TimeFormat(), 0);
  EXPECT_EQ(device->DeviceType(), QStringLiteral("CdAudio"));
  EXPECT_EQ(device->Tracks(), 1);
}

TEST(LibcdioCdAudioDeviceSource, ComesFromTheEnvironment) {
  const QByteArray saved = qgetenv("SONAVEL_CDROM");
  const bool wasSet = qEnvironmentVariableIsSet("SONAVEL_CDROM");
  qputenv("SONAVEL_CDROM", "/tmp/some disc.cue");
  EXPECT_EQ(LibcdioCdAudioDevice::sourceFromEnvironment(), QStringLiteral("/tmp/some disc.cue"));
  qunsetenv("SONAVEL_CDROM");
  EXPECT_TRUE(LibcdioCdAudioDevice::sourceFromEnvironment().isEmpty());
  if (wasSet) {
    qputenv("SONAVEL_CDROM", saved);
  }
}

}  // namespace
