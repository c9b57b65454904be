// SPDX-License-Identifier: GPL-3.0-or-later
// The contract of cd_audio_device.h, run against every device: the scripted
// fake that the program's tests use, the real device on generated images, and
// the real device on a rip of the same disc read by its cue sheet.

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/device_error.h"
#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/device/silent_transport.h"
#include "cdaudio/disc/cue_disc_source.h"
#include "cdaudio/disc/libcdio_disc_source.h"
#include "expect_no_disc.h"
#include "fakes/fake_cd_audio_device.h"
#include "manual_clock.h"
#include "silent_device.h"
#include "support/disc_images.h"

namespace {

using std::chrono::milliseconds;

constexpr int32_t kPlaying = CdAudioDevice::kModePlaying;
constexpr int32_t kStopped = CdAudioDevice::kModeStopped;

// Each maker gives opened devices on a disc of audio tracks with these frame
// counts (75 a second), or without a disc, and moves the time they play by.

class FakeDeviceMaker {
 public:
  std::unique_ptr<CdAudioDevice> openDisc(const std::vector<int32_t>& frames) {
    const auto boundaries = expectedBoundariesMs(frames);
    std::vector<int32_t> lengthsMs;
    for (std::size_t k = 1; k < boundaries.size(); ++k) {
      lengthsMs.push_back(boundaries[k] - boundaries[k - 1]);
    }
    return track(std::make_unique<fakes::FakeCdAudioDevice>(std::move(lengthsMs)));
  }
  std::unique_ptr<CdAudioDevice> openFlaggedDisc(const std::vector<int32_t>& frames,
                                                 const std::vector<bool>& preEmphasis) {
    const auto boundaries = expectedBoundariesMs(frames);
    std::vector<int32_t> lengthsMs;
    for (std::size_t k = 1; k < boundaries.size(); ++k) {
      lengthsMs.push_back(boundaries[k] - boundaries[k - 1]);
    }
    auto device = std::make_unique<fakes::FakeCdAudioDevice>(std::move(lengthsMs));
    device->setPreEmphasis(preEmphasis);
    return track(std::move(device));
  }
  std::unique_ptr<CdAudioDevice> openWithoutDisc() {
    return track(std::make_unique<fakes::FakeCdAudioDevice>());
  }
  // Moves the clock of the device made last, which the test still holds.
  void advance(milliseconds by) { latest_->advance(static_cast<int32_t>(by.count())); }

 private:
  std::unique_ptr<CdAudioDevice> track(std::unique_ptr<fakes::FakeCdAudioDevice> device) {
    latest_ = device.get();
    device->setDeviceType(QStringLiteral("CdAudio"));
    device->setCommand(QStringLiteral("open"));
    device->setTimeFormat(0);
    return device;
  }

  fakes::FakeCdAudioDevice* latest_ = nullptr;
};

class RealDeviceMaker {
 public:
  std::unique_ptr<CdAudioDevice> openDisc(const std::vector<int32_t>& frames) {
    return open(images_.make(QStringLiteral("disc"), frames));
  }
  std::unique_ptr<CdAudioDevice> openFlaggedDisc(const std::vector<int32_t>& frames,
                                                 const std::vector<bool>& preEmphasis) {
    const QString sheet = images_.path(QStringLiteral("flagged.cue"));
    QStringList arguments{QStringLiteral("--out"), sheet};
    for (std::size_t k = 0; k < frames.size(); ++k) {
      arguments << QStringLiteral("--track-frames") << QString::number(frames[k]);
      if (preEmphasis[k]) {
        arguments << QStringLiteral("--pre-emphasis");
      }
    }
    if (DiscImages::runGenerator(arguments).exitCode != 0) {
      throw std::runtime_error("make-disc-image failed");
    }
    return open(sheet);
  }
  std::unique_ptr<CdAudioDevice> openWithoutDisc() {
    return open(images_.path(QStringLiteral("gone.cue")));
  }
  void advance(milliseconds by) { clock_->advance(by); }

 private:
  // Plays silently by the maker's clock.
  std::unique_ptr<CdAudioDevice> open(const QString& source) {
    return OpenSilentDevice(source, clock_);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  DiscImages images_;
};

// The real device on a rip of the same disc: one FLAC file a track, each
// track's pregap at the end of the file before, read by its cue sheet.
class RipDeviceMaker {
 public:
  std::unique_ptr<CdAudioDevice> openDisc(const std::vector<int32_t>& frames) {
    QStringList arguments{QStringLiteral("--out"), images_.path(QStringLiteral("disc.cue")),
                          QStringLiteral("--rip"), QStringLiteral("flac"),
                          QStringLiteral("--rip-per-track")};
    const int32_t shortest = *std::min_element(frames.begin(), frames.end());
    if (shortest > 1) {
      arguments << QStringLiteral("--rip-pregap-frames") << QString::number(shortest - 1);
    }
    for (const int32_t trackFrames : frames) {
      arguments << QStringLiteral("--track-frames") << QString::number(trackFrames);
    }
    if (DiscImages::runGenerator(arguments).exitCode != 0) {
      throw std::runtime_error("make-disc-image failed");
    }
    return open(images_.path(QStringLiteral("disc-rip.cue")));
  }
  std::unique_ptr<CdAudioDevice> openFlaggedDisc(const std::vector<int32_t>& frames,
                                                 const std::vector<bool>& preEmphasis) {
    QStringList arguments{QStringLiteral("--out"), images_.path(QStringLiteral("flagged.cue")),
                          QStringLiteral("--rip"), QStringLiteral("wav")};
    for (std::size_t k = 0; k < frames.size(); ++k) {
      arguments << QStringLiteral("--track-frames") << QString::number(frames[k]);
      if (preEmphasis[k]) {
        arguments << QStringLiteral("--pre-emphasis");
      }
    }
    if (DiscImages::runGenerator(arguments).exitCode != 0) {
      throw std::runtime_error("make-disc-image failed");
    }
    return open(images_.path(QStringLiteral("flagged-rip.cue")));
  }
  std::unique_ptr<CdAudioDevice> openWithoutDisc() {
    return open(images_.path(QStringLiteral("gone.cue")));
  }
  void advance(milliseconds by) { clock_->advance(by); }

 private:
  std::unique_ptr<CdAudioDevice> open(const QString& sheet) {
    return OpenSilentDevice(std::make_unique<CueDiscSource>(sheet), clock_);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  DiscImages images_;
};

template <typename Maker>
class CdAudioDeviceContract : public testing::Test {
 protected:
  Maker maker_;
};

class DeviceNames {
 public:
  template <typename Maker>
  static std::string GetName(int) {
    return std::is_same_v<Maker, FakeDeviceMaker>  ? "Fake"
           : std::is_same_v<Maker, RipDeviceMaker> ? "Rip"
                                                   : "Real";
  }
};

using Makers = testing::Types<FakeDeviceMaker, RealDeviceMaker, RipDeviceMaker>;
TYPED_TEST_SUITE(CdAudioDeviceContract, Makers, DeviceNames);

// --- the table of contents in milliseconds

std::vector<int32_t> ninetyNineAwkwardTracks() {
  const int32_t awkward[] = {1, 74, 76, 224, 75, 2, 149, 151};
  std::vector<int32_t> frames;
  for (int i = 0; i < 99; ++i) {
    frames.push_back(awkward[static_cast<std::size_t>(i) % std::size(awkward)]);
  }
  return frames;
}

TYPED_TEST(CdAudioDeviceContract, WalkingTheDiscReadsEveryRoundedLength) {
  const struct {
    const char* name;
    std::vector<int32_t> frames;
  } discs[] = {{"OneFrame", {1}},
               {"ThreeTracks", {74, 1, 76}},
               {"NinetyNineTracks", ninetyNineAwkwardTracks()}};
  for (const auto& disc : discs) {
    SCOPED_TRACE(disc.name);
    const auto expected = expectedBoundariesMs(disc.frames);
    auto device = this->maker_.openDisc(disc.frames);
    const auto count = static_cast<int32_t>(disc.frames.size());

    ASSERT_EQ(device->Tracks(), count);
    EXPECT_EQ(device->Length(), expected.back());
    int32_t sum = 0;
    for (int32_t k = 1; k <= count; ++k) {
      ASSERT_EQ(device->Track(), k);
      EXPECT_EQ(device->Position(), sum);
      EXPECT_EQ(device->TrackLength(),
                expected[static_cast<std::size_t>(k)] - expected[static_cast<std::size_t>(k - 1)])
          << "track " << k;
      sum += device->TrackLength();
      device->setCommand(QStringLiteral("next"));
    }
    EXPECT_EQ(sum, device->Length());
  }
}

// --- pre-emphasis

TYPED_TEST(CdAudioDeviceContract, FlaggedTracksAreToldAndPlayOnTheDiscsTimes) {
  const std::vector<bool> flagged{true, false, true};
  auto device = this->maker_.openFlaggedDisc({75, 150, 75}, flagged);
  const auto toc = device->TableOfContents();
  ASSERT_TRUE(toc.has_value());
  ASSERT_EQ(toc->trackCount(), 3);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(toc->track(k).preEmphasis, flagged[static_cast<std::size_t>(k - 1)]) << k;
  }
  device->setCommand(QStringLiteral("play"));
  this->maker_.advance(milliseconds(1000));
  EXPECT_EQ(device->Track(), 2);
  EXPECT_EQ(device->Position(), 1000);
  this->maker_.advance(milliseconds(3500));
  EXPECT_EQ(device->Mode(), kStopped);
  EXPECT_EQ(device->Position(), 4000);
}

// --- no disc

TYPED_TEST(CdAudioDeviceContract, WithoutADiscReadsZeroAndNotReadyWhateverItIsSent) {
  auto device = this->maker_.openWithoutDisc();
  ExpectNoDisc(*device);
  for (const char* word : {"next", "prev", "play", "next", "stop", "prev"}) {
    device->setCommand(QString::fromLatin1(word));
    this->maker_.advance(milliseconds(500));
    ExpectNoDisc(*device);
  }
}

TYPED_TEST(CdAudioDeviceContract, ReadsNoDiscAfterCloseAndTheDiscAgainAfterOpen) {
  auto device = this->maker_.openDisc({10});
  EXPECT_EQ(device->Tracks(), 1);
  device->setCommand(QStringLiteral("play"));
  device->setCommand(QStringLiteral("Close"));
  ExpectNoDisc(*device);
  device->setCommand(QStringLiteral("next"));
  ExpectNoDisc(*device);
  device->setCommand(QStringLiteral("OPEN"));
  EXPECT_EQ(device->Tracks(), 1);
  EXPECT_EQ(device->Mode(), kStopped);
}

// --- the transport

TYPED_TEST(CdAudioDeviceContract, PlaysAcrossTracksAndStopsAtTheDiscsEnd) {
  auto device = this->maker_.openDisc({75, 150, 75});  // 1 s, 2 s, 1 s
  EXPECT_EQ(device->Mode(), kStopped);
  EXPECT_EQ(device->Track(), 1);

  device->setCommand(QStringLiteral("play"));
  EXPECT_EQ(device->Mode(), kPlaying);
  this->maker_.advance(milliseconds(999));
  EXPECT_EQ(device->Position(), 999);
  EXPECT_EQ(device->Track(), 1);
  this->maker_.advance(milliseconds(1));
  EXPECT_EQ(device->Track(), 2);
  EXPECT_EQ(device->TrackLength(), 2000);

  this->maker_.advance(milliseconds(5000));
  EXPECT_EQ(device->Mode(), kStopped);
  EXPECT_EQ(device->Position(), 4000);
  EXPECT_EQ(device->Track(), 3);

  device->setCommand(QStringLiteral("play"));
  EXPECT_EQ(device->Mode(), kStopped) << "nothing is left to play";
}

TYPED_TEST(CdAudioDeviceContract, StopHoldsThePositionAndPlayGoesOnFromIt) {
  auto device = this->maker_.openDisc({75, 75});
  device->setCommand(QStringLiteral("play"));
  this->maker_.advance(milliseconds(300));
  device->setCommand(QStringLiteral("Stop"));
  EXPECT_EQ(device->Mode(), kStopped);
  this->maker_.advance(milliseconds(2000));
  EXPECT_EQ(device->Position(), 300);

  device->setCommand(QStringLiteral("play"));
  this->maker_.advance(milliseconds(200));
  EXPECT_EQ(device->Position(), 500);
  EXPECT_EQ(device->Mode(), kPlaying);
}

TYPED_TEST(CdAudioDeviceContract, StepsGoToTheTrackStartKeepingThePlayState) {
  const struct {
    const char* name;
    int32_t fromTrack;
    const char* word;
    int32_t toTrack;
  } steps[] = {{"NextFromFirst", 1, "next", 2},
               {"NextOnLast", 3, "NEXT", 3},
               {"PrevFromLast", 3, "prev", 2},
               {"PrevOnFirst", 1, "Prev", 1}};
  const std::vector<int32_t> frames{75, 76, 74};
  const auto starts = expectedBoundariesMs(frames);
  for (const auto& step : steps) {
    for (const bool playing : {false, true}) {
      SCOPED_TRACE(std::string(step.name) + (playing ? " playing" : " stopped"));
      auto device = this->maker_.openDisc(frames);
      for (int32_t k = 1; k < step.fromTrack; ++k) {
        device->setCommand(QStringLiteral("next"));
      }
      if (playing) {
        device->setCommand(QStringLiteral("play"));
      }
      this->maker_.advance(milliseconds(10));  // somewhere inside the track

      device->setCommand(QString::fromLatin1(step.word));

      EXPECT_EQ(device->Track(), step.toTrack);
      EXPECT_EQ(device->Position(), starts[static_cast<std::size_t>(step.toTrack - 1)]);
      EXPECT_EQ(device->Mode(), playing ? kPlaying : kStopped);
      this->maker_.advance(milliseconds(10));
      EXPECT_EQ(device->Position(),
                starts[static_cast<std::size_t>(step.toTrack - 1)] + (playing ? 10 : 0));
    }
  }
}

TYPED_TEST(CdAudioDeviceContract, SeekMovesWithinTheTrackOrOnToTheNextKeepingThePlayState) {
  // 1 s, 2 s, 1 s; each seek from 100 ms into the track.
  const struct {
    const char* name;
    int32_t track;
    int32_t intoTrackMs;
    int32_t position;
    bool playsOn;  // when it played before
  } seeks[] = {{"Inside", 2, 1500, 2500, true},
               {"ToTheStart", 2, 0, 1000, true},
               {"BeforeTheStart", 2, -700, 1000, true},
               {"LastMillisecond", 2, 1999, 2999, true},
               {"AtTheEnd", 2, 2000, 3000, true},
               {"PastTheEnd", 1, 60000, 1000, true},
               {"ByTheMostThereIs", 1, std::numeric_limits<int32_t>::max(), 1000, true},
               {"BackByTheMostThereIs", 2, std::numeric_limits<int32_t>::min(), 1000, true},
               {"PastTheLastTracksEnd", 3, 1000, 4000, false}};
  for (const auto& seek : seeks) {
    for (const bool playing : {false, true}) {
      SCOPED_TRACE(std::string(seek.name) + (playing ? " playing" : " stopped"));
      auto device = this->maker_.openDisc({75, 150, 75});
      for (int32_t k = 1; k < seek.track; ++k) {
        device->setCommand(QStringLiteral("next"));
      }
      if (playing) {
        device->setCommand(QStringLiteral("play"));
      }
      this->maker_.advance(milliseconds(100));

      device->SeekInTrack(seek.intoTrackMs);

      EXPECT_EQ(device->Position(), seek.position);
      const bool playsOn = playing && seek.playsOn;
      EXPECT_EQ(device->Mode(), playsOn ? kPlaying : kStopped);
      this->maker_.advance(milliseconds(10));
      EXPECT_EQ(device->Position(), seek.position + (playsOn ? 10 : 0));
    }
  }
}

TYPED_TEST(CdAudioDeviceContract, SeekWithoutADiscDoesNothing) {
  auto device = this->maker_.openWithoutDisc();
  device->SeekInTrack(500);
  ExpectNoDisc(*device);
}

// --- what the device refuses

TYPED_TEST(CdAudioDeviceContract, RefusesUnknownWordsAndOtherTimeFormats) {
  auto device = this->maker_.openDisc({75});
  EXPECT_THROW(device->setCommand(QStringLiteral("eject")), DeviceError);
  EXPECT_THROW(device->setTimeFormat(10), DeviceError);
  EXPECT_EQ(device->TimeFormat(), 0);
  EXPECT_EQ(device->DeviceType(), QStringLiteral("CdAudio"));
  EXPECT_EQ(device->Tracks(), 1);
}

}  // namespace
