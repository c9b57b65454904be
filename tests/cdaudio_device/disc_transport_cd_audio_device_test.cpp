// SPDX-License-Identifier: GPL-3.0-or-later
// What the real device does beyond the contract that
// cd_audio_device_contract_test.cpp checks on every device: its sources, a disc
// taken out, reads that hang.

#include "cdaudio/device/disc_transport_cd_audio_device.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <chrono>
#include <future>
#include <memory>

#include "blocking_disc_source.h"
#include "cdaudio/device/device_error.h"
#include "cdaudio/device/silent_transport.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "cdaudio/navigation/track_navigation.h"
#include "cdaudio/sound/sound_transport.h"
#include "expect_no_disc.h"
#include "manual_clock.h"
#include "silent_device.h"
#include "support/disc_images.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

using std::chrono::milliseconds;

constexpr int32_t kPlaying = CdAudioDevice::kModePlaying;
constexpr int32_t kStopped = CdAudioDevice::kModeStopped;
constexpr int32_t kNotReady = CdAudioDevice::kModeNotReady;

class DiscTransportCdAudioDeviceTest : public testing::Test {
 protected:
  // An opened device on `source`, playing silently by the test's clock.
  std::unique_ptr<DiscTransportCdAudioDevice> openDevice(const QString& source) {
    return OpenSilentDevice(source, clock_);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  DiscImages images_;
};

// --- the table of contents in milliseconds (the contract suite walks audio
// discs on every device)

TEST_F(DiscTransportCdAudioDeviceTest, CountsADataTrackAndItsLength) {
  auto device = openDevice(images_.make(QStringLiteral("disc"), {75}, 150));
  EXPECT_EQ(device->Tracks(), 2);
  EXPECT_EQ(device->Length(), 3000);
  device->setCommand(QStringLiteral("next"));
  EXPECT_EQ(device->Track(), 2);
  EXPECT_EQ(device->TrackLength(), 2000);
}

// --- data tracks are never played

struct MixedDisc {
  const char* name;
  bool dataFirst;
  int32_t audioTrack;    // the one audio track, 1 s long, beside 2 s of data
  int32_t audioStartMs;  // where the device stands once opened
  bool pickedDataPlays;  // whether playing the data track plays the audio track after it
};

class DiscTransportCdAudioDeviceMixedDisc : public DiscTransportCdAudioDeviceTest,
                                            public testing::WithParamInterface<MixedDisc> {
 protected:
  std::unique_ptr<DiscTransportCdAudioDevice> openMixedDisc() {
    QStringList arguments{QStringLiteral("--out"),
                          images_.path(QStringLiteral("mixed.cue")),
                          QStringLiteral("--track-frames"),
                          QStringLiteral("75"),
                          QStringLiteral("--data-track-frames"),
                          QStringLiteral("150")};
    if (GetParam().dataFirst) {
      arguments << QStringLiteral("--data-first");
    }
    EXPECT_EQ(DiscImages::runGenerator(arguments).exitCode, 0);
    return openDevice(images_.path(QStringLiteral("mixed.cue")));
  }
};

TEST_P(DiscTransportCdAudioDeviceMixedDisc, PlaysTheAudioTrackOnlyAndPassesTheDataTrack) {
  const MixedDisc& disc = GetParam();
  auto device = openMixedDisc();
  ASSERT_EQ(device->Tracks(), 2) << "the data track is still on the disc";
  EXPECT_EQ(device->Length(), 3000);
  EXPECT_EQ(device->Track(), disc.audioTrack);
  EXPECT_EQ(device->Position(), disc.audioStartMs);

  device->setCommand(QStringLiteral("play"));
  clock_->advance(milliseconds(999));
  EXPECT_EQ(device->Mode(), kPlaying);
  EXPECT_EQ(device->Track(), disc.audioTrack);
  clock_->advance(milliseconds(1));
  EXPECT_EQ(device->Mode(), kStopped) << "the data track after the audio is played";
  EXPECT_EQ(device->Position(), device->Length()) << "the play ends at the disc's end";

  WalkFailureReport walkFailures;
  PlayTrack(*device, static_cast<int16_t>(3 - disc.audioTrack), walkFailures);
  EXPECT_EQ(device->Mode(), disc.pickedDataPlays ? kPlaying : kStopped);
  EXPECT_EQ(device->Position(), disc.pickedDataPlays ? disc.audioStartMs : device->Length());
}

INSTANTIATE_TEST_SUITE_P(Discs, DiscTransportCdAudioDeviceMixedDisc,
                         testing::Values(MixedDisc{"CdExtra", false, 1, 0, false},
                                         MixedDisc{"DataFirst", true, 2, 2000, true}),
                         named_case::RowName());

// --- no disc

struct NoDiscSource {
  const char* name;
  QString (*make)(DiscImages&);
};

class DiscTransportCdAudioDeviceNoDisc : public DiscTransportCdAudioDeviceTest,
                                         public testing::WithParamInterface<NoDiscSource> {};

TEST_P(DiscTransportCdAudioDeviceNoDisc, ReadsZeroAndNotReadyWhateverItIsSent) {
  auto device = openDevice(GetParam().make(images_));
  ExpectNoDisc(*device);
  for (const char* word : {"next", "prev", "play", "next", "stop", "prev"}) {
    device->setCommand(QString::fromLatin1(word));
    clock_->advance(milliseconds(500));
    ExpectNoDisc(*device);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DiscTransportCdAudioDeviceNoDisc,
    testing::Values(
        NoDiscSource{"NoSuchDrive",
                     [](DiscImages&) { return QStringLiteral("/dev/sonavel-no-such-drive"); }},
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
    named_case::RowName());

TEST_F(DiscTransportCdAudioDeviceTest, ReadsNoDiscBeforeOpen) {
  auto device = std::make_unique<DiscTransportCdAudioDevice>(
      std::make_unique<LibcdioDiscSource>(images_.make(QStringLiteral("disc"), {10})),
      std::make_unique<SilentTransport>(clock_), clock_);
  ExpectNoDisc(*device);
  device->setCommand(QStringLiteral("open"));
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

class DiscTransportCdAudioDeviceTakenOut : public DiscTransportCdAudioDeviceTest,
                                           public testing::WithParamInterface<TakingOut> {};

TEST_P(DiscTransportCdAudioDeviceTakenOut, ReadsNoDiscWithin100Ms) {
  const QString cue = images_.make(QStringLiteral("disc"), {75, 75});
  auto device = openDevice(cue);
  device->setCommand(QStringLiteral("play"));
  clock_->advance(milliseconds(100));
  ASSERT_EQ(device->Mode(), kPlaying);  // presence was checked now

  ASSERT_TRUE(GetParam().takeOut(cue));
  clock_->advance(milliseconds(99));
  EXPECT_EQ(device->Tracks(), 2) << "presence is checked at most every 100 ms";
  clock_->advance(milliseconds(1));
  ExpectNoDisc(*device);
  device->setCommand(QStringLiteral("next"));
  ExpectNoDisc(*device);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DiscTransportCdAudioDeviceTakenOut,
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
    named_case::RowName());

// --- a disc whose reads hang

// What lets go of a disc whose read hangs: the disc taken out and then a
// property read, or "close".
struct LettingGo {
  const char* name;
  void (*letGo)(CdAudioDevice& device, BlockingDiscSource& disc, ManualClock& clock);
};

class DiscTransportCdAudioDeviceHangingRead : public testing::TestWithParam<LettingGo> {};

TEST_P(DiscTransportCdAudioDeviceHangingRead, NeverWaitsForTheRead) {
  auto clock = std::make_shared<ManualClock>();
  auto source = std::make_unique<BlockingDiscSource>();
  BlockingDiscSource& disc = *source;
  auto transport = std::make_unique<SoundTransport>(disc, clock);
  DiscTransportCdAudioDevice device(std::move(source), std::move(transport), clock);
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
    Ways, DiscTransportCdAudioDeviceHangingRead,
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
    named_case::RowName());

TEST(DiscTransportCdAudioDeviceSource, ComesFromTheEnvironment) {
  const QByteArray saved = qgetenv("SONAVEL_CDROM");
  const bool wasSet = qEnvironmentVariableIsSet("SONAVEL_CDROM");
  qputenv("SONAVEL_CDROM", "/tmp/some disc.cue");
  EXPECT_EQ(DiscTransportCdAudioDevice::sourceFromEnvironment(),
            QStringLiteral("/tmp/some disc.cue"));
  qunsetenv("SONAVEL_CDROM");
  EXPECT_TRUE(DiscTransportCdAudioDevice::sourceFromEnvironment().isEmpty());
  if (wasSet) {
    qputenv("SONAVEL_CDROM", saved);
  }
}

}  // namespace
