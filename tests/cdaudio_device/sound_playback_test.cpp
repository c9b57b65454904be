// SPDX-License-Identifier: GPL-3.0-or-later
// The real device playing generated discs through the test sound server, with
// the server's output recorded and compared with the disc. Every track of a
// generated disc is a tone of its own, so the recording tells which one played.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "cdaudio/device/disc_transport_cd_audio_device.h"
#include "cdaudio/navigation/track_navigation.h"
#include "cdaudio/navigation/walk_failure_report.h"
#include "cdaudio/sound/heard_position.h"
#include "cdaudio/sound/sound_transport.h"
#include "expect_no_disc.h"
#include "support/child_process.h"
#include "support/disc_images.h"
#include "support/monitor_recording.h"
#include "support/named_case.h"
#include "support/private_sound_server.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

namespace {

using named_case::PrintTo;
using std::chrono::milliseconds;
using support::WaitUntil;
using Clock = MonitorRecording::Clock;

constexpr int32_t kPlaying = CdAudioDevice::kModePlaying;
constexpr int32_t kStopped = CdAudioDevice::kModeStopped;
constexpr int32_t kNotReady = CdAudioDevice::kModeNotReady;
constexpr int kRate = MonitorRecording::kSampleRate;
constexpr int64_t kSamplesPerFrame = kRate / 75;

// How long the device reads ahead of the sink. A command that drained the
// sink and the ring rather than flushing them would let the old sound play on
// for at least this long; one that flushes them cuts it short. How soon a
// command is heard is the sound benchmark's to measure, against its budget.
constexpr int64_t kReadAheadMs =
    static_cast<int64_t>(SoundTransport::kRingBytes) * 1000 / (int64_t{kRate} * 4);
// Readings of Position this near a track's edge are not held to a track: the
// recording's clock is good only to within the sink's latency.
constexpr int64_t kTrackEdgeMs = 500;

// Whether `recording` has `tone` in the 50 ms before now.
bool hearsTone(const MonitorRecording& recording, double tone) {
  const auto time = Clock::now() - milliseconds(20);
  if (!recording.covers(time)) {
    return false;
  }
  const int64_t end = recording.sampleAt(time);
  return std::abs(
             tone_analysis::frequencyHz(recording.samples(end - kRate / 20, kRate / 20), kRate) -
             tone) < 10;
}

class SoundPlaybackTest : public testing::Test {
 protected:
  static constexpr int32_t kTrackFrames = 150;  // 2 s

  void SetUp() override {
    if (!qEnvironmentVariableIsSet("PULSE_SERVER")) {
      GTEST_SKIP() << "PULSE_SERVER is unset: run through scripts/run-tests, which starts the "
                      "test sound server";
    }
    recording_ = std::make_unique<MonitorRecording>();
  }

  void openDisc(const std::vector<int32_t>& frames, int32_t dataFrames = 0) {
    cue_ = images_.make(QStringLiteral("disc"), frames, dataFrames);
    tones_ = readTones(cue_);
    image_ = tone_analysis::imageSamples(cue_);
    device_ = std::make_unique<DiscTransportCdAudioDevice>(cue_);
    device_->setDeviceType(QStringLiteral("CdAudio"));
    device_->setCommand(QStringLiteral("open"));
    device_->setTimeFormat(0);
  }

  // Where track k starts in the image's samples, on a disc of kTrackFrames tracks.
  static std::size_t trackOffset(int32_t k) {
    return static_cast<std::size_t>((k - 1) * kTrackFrames * kSamplesPerFrame);
  }

  // The image's samples from the start of track k on.
  std::span<const int16_t> trackSamples(int32_t k, std::size_t count) const {
    return std::span(image_).subspan(trackOffset(k), count);
  }

  // One stretch of the disc heard without a break from a track's first sample.
  struct HeardRun {
    std::size_t end;    // the recording's sample after the stretch's last
    int64_t endDiscMs;  // where on the disc the stretch ended
  };

  // The stretch of the disc heard sample for sample from the first sample of
  // track k on (a "play" from there, up to what cut it short), if its start was
  // heard at all.
  std::optional<HeardRun> heardFromStartOf(int32_t k) const {
    const auto heard = recording_->samples();
    const std::size_t offset = trackOffset(k);
    const auto at = tone_analysis::find(heard, std::span(image_).subspan(offset, kRate / 20));
    if (!at) {
      return std::nullopt;
    }
    const auto [played, expected] =
        std::mismatch(heard.begin() + static_cast<std::ptrdiff_t>(*at), heard.end(),
                      image_.begin() + static_cast<std::ptrdiff_t>(offset), image_.end());
    const auto length = static_cast<std::size_t>(expected - image_.begin()) - offset;
    return HeardRun{*at + length, static_cast<int64_t>(offset + length) * 1000 / kRate};
  }

  // The track that `ms` on the disc's scale falls in, and how far it is from
  // the nearest edge of that track.
  static std::pair<int32_t, int64_t> trackAround(int64_t ms) {
    constexpr int64_t trackMs = kTrackFrames * 1000 / 75;
    const int64_t into = ms % trackMs;
    return {static_cast<int32_t>(ms / trackMs) + 1, std::min(into, trackMs - into)};
  }

  bool hearsNow(int32_t track) const {
    return hearsTone(*recording_, tones_[static_cast<std::size_t>(track - 1)]);
  }

  void waitToHear(int32_t track) {
    ASSERT_TRUE(WaitUntil([&] { return hearsNow(track); }))
        << "track " << track << "'s tone of " << tones_[static_cast<std::size_t>(track - 1)]
        << " Hz was never heard";
  }

  // Past the disc's end at `end` in `heard`, the sound runs on into track 1
  // for a moment, so that a "play" from there keeps it; with none it falls
  // silent within the grace (and the sink thread's look that finds it over).
  void expectTheRoundsStartThenSilence(std::span<const int16_t> heard, std::size_t end) const {
    const auto after = heard.subspan(std::min(end, heard.size()));
    const auto ran = static_cast<std::size_t>(
        std::mismatch(after.begin(), after.end(), image_.begin(), image_.end()).first -
        after.begin());
    EXPECT_LE(static_cast<int64_t>(ran) * 1000 / kRate, kRoundRunsOnMs)
        << "the sound past the disc's end ran on too long";
    EXPECT_TRUE(tone_analysis::silent(after.subspan(ran)))
        << "sound after the disc's end besides the start of track 1";
  }

  // How long after the end it may run on, and when the recording has it all.
  static constexpr int64_t kRoundRunsOnMs = HeardPosition::kRoundGraceMs + 200;
  static constexpr milliseconds kPastTheRound{kRoundRunsOnMs + 300};

  void waitForRecordingOf(Clock::time_point time) {
    ASSERT_TRUE(WaitUntil([&] { return recording_->covers(time); })) << "the recording stalled";
  }

  DiscImages images_;
  QString cue_;
  std::vector<double> tones_;
  std::vector<int16_t> image_;
  std::unique_ptr<MonitorRecording> recording_;
  std::unique_ptr<DiscTransportCdAudioDevice> device_;  // stops before the recording
};

// --- the whole disc

TEST_F(SoundPlaybackTest, PlaysTheWholeDiscSampleForSampleWithPositionWhatIsHeard) {
  openDisc({kTrackFrames, kTrackFrames, kTrackFrames});
  struct Reading {
    Clock::time_point time;
    int32_t position;
  };
  std::vector<Reading> readings;

  device_->setCommand(QStringLiteral("play"));
  ASSERT_EQ(device_->Mode(), kPlaying);
  ASSERT_TRUE(WaitUntil(
      [&] {
        readings.push_back({Clock::now(), device_->Position()});
        return device_->Mode() != kPlaying;
      },
      milliseconds(15000)))
      << "the disc never ended";
  EXPECT_EQ(device_->Mode(), kStopped);
  EXPECT_EQ(device_->Position(), device_->Length());
  EXPECT_EQ(device_->Track(), 3);
  waitForRecordingOf(Clock::now() + kPastTheRound);

  // The disc, from its first sample to its last, with no gap and nothing twice.
  const auto heard = recording_->samples();
  const auto start = tone_analysis::find(heard, std::span(image_).first(kRate / 10));
  ASSERT_TRUE(start) << "the start of track 1 was never heard";
  ASSERT_GE(heard.size(), *start + image_.size()) << "the recording ends before the disc";
  const auto [played, expected] = std::mismatch(
      image_.begin(), image_.end(), heard.begin() + static_cast<std::ptrdiff_t>(*start));
  EXPECT_EQ(played, image_.end()) << "the sound differs from the disc from "
                                  << (played - image_.begin()) * 1000 / kRate << " ms on";
  expectTheRoundsStartThenSilence(heard, *start + image_.size());

  // Position is what is being heard: it never goes back, and it lies in the
  // track that the recording has at the time. How close it keeps to the sound
  // is the sound benchmark's figure.
  const int64_t firstSample = static_cast<int64_t>(*start);
  int checked = 0;
  int32_t previous = 0;
  for (const Reading& reading : readings) {
    EXPECT_GE(reading.position, previous) << "Position went back";
    previous = reading.position;
    const int64_t heardMs = (recording_->sampleAt(reading.time) - firstSample) * 1000 / kRate;
    const auto [heardTrack, fromEdge] = trackAround(heardMs);
    if (heardMs < 0 || heardMs >= device_->Length() || fromEdge < kTrackEdgeMs) {
      continue;
    }
    EXPECT_EQ(trackAround(reading.position).first, heardTrack)
        << "Position read " << reading.position << " ms while track " << heardTrack
        << " was heard, " << heardMs << " ms into the disc";
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST_F(SoundPlaybackTest, HearsTheDiscsEndAtOnceSoThatTrack1FollowsWithoutAPause) {
  openDisc({40, 40, 40});  // 3 x 533 ms
  device_->setCommand(QStringLiteral("play"));
  ASSERT_TRUE(WaitUntil([&] { return device_->Mode() != kPlaying; }, milliseconds(15000)))
      << "the disc never ended";
  // What the playback monitor does at its next tick, up to 100 ms after the
  // end of the last track: "Stop", the walk back to track 1, "play".
  waitForRecordingOf(Clock::now() + milliseconds(100));
  WalkFailureReport walkFailures;
  PlayTrack(*device_, 1, walkFailures);
  ASSERT_EQ(device_->Track(), 1);
  waitToHear(1);
  waitForRecordingOf(Clock::now() + milliseconds(200));

  // The whole disc, then track 1 again with nothing but silence between (how
  // long a silence is the wrap benchmark's figure, held to its budget).
  const auto heard = recording_->samples();
  const auto trackStart = std::span(image_).first(kRate / 10);
  const auto first = tone_analysis::find(heard, trackStart);
  ASSERT_TRUE(first) << "the start of track 1 was never heard";
  const auto discEnd = *first + image_.size();
  ASSERT_TRUE(
      std::equal(image_.begin(), image_.end(), heard.begin() + static_cast<std::ptrdiff_t>(*first)))
      << "the disc was not heard whole before it started again";
  const auto again = tone_analysis::find(heard, trackStart, discEnd);
  ASSERT_TRUE(again) << "track 1 was not heard again after the disc's end";
  EXPECT_TRUE(tone_analysis::silent(std::span(heard).subspan(discEnd, *again - discEnd)))
      << "something besides silence between the disc's end and track 1";
}

TEST_F(SoundPlaybackTest, GoesRoundTheDiscWithoutAGapWhenTrack1IsPlayedAtTheEnd) {
  constexpr int32_t kFrames = 40;  // 533 ms a track
  constexpr auto kTrack1 = static_cast<std::size_t>(kFrames * kSamplesPerFrame);
  openDisc({kFrames, kFrames, kFrames});
  device_->setCommand(QStringLiteral("play"));
  ASSERT_TRUE(WaitUntil([&] { return device_->Mode() != kPlaying; }, milliseconds(15000)))
      << "the disc never ended";
  // The end is told as before: stopped at the disc's end.
  EXPECT_EQ(device_->Position(), device_->Length());
  // The playback monitor's next tick: "Stop", the walk back to track 1, "play".
  WalkFailureReport walkFailures;
  PlayTrack(*device_, 1, walkFailures);
  ASSERT_EQ(device_->Mode(), kPlaying);
  EXPECT_EQ(device_->Track(), 1);
  EXPECT_LT(device_->Position(), 400) << "Position is not what is heard of track 1";
  // Track 1 heard again whole, with the sink's lead to spare.
  waitForRecordingOf(Clock::now() + milliseconds(900));

  // The disc, then at once its start again, sample for sample.
  const auto heard = recording_->samples();
  const auto first = tone_analysis::find(heard, std::span(image_).first(kRate / 10));
  ASSERT_TRUE(first) << "the start of track 1 was never heard";
  const std::size_t round = image_.size() + kTrack1;
  ASSERT_GE(heard.size(), *first + round) << "the recording ends before track 2 came again";
  const auto from = heard.begin() + static_cast<std::ptrdiff_t>(*first);
  const auto [once, expected] = std::mismatch(image_.begin(), image_.end(), from);
  ASSERT_EQ(once, image_.end()) << "the disc differs from "
                                << (once - image_.begin()) * 1000 / kRate << " ms on";
  const auto again = from + static_cast<std::ptrdiff_t>(image_.size());
  const auto [onward, heardAgain] =
      std::mismatch(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(kTrack1), again);
  EXPECT_EQ(onward - image_.begin(), static_cast<std::ptrdiff_t>(kTrack1))
      << "track 1 did not follow the disc's end at once: they differ "
      << (onward - image_.begin()) * 1000 / kRate << " ms into it";
  if (const auto restart =
          tone_analysis::find(heard, std::span(image_).first(kRate / 10), *first + image_.size())) {
    EXPECT_EQ(*restart, *first + image_.size())
        << (*restart - *first - image_.size()) * 1000 / kRate
        << " ms of silence between the disc's end and track 1";
  }
}

TEST_F(SoundPlaybackTest, PassesADataTrackAfterTheLastAudioTrackToTheDiscsEnd) {
  openDisc({75}, 75);  // 1 s of tone, then 1 s of data
  device_->setCommand(QStringLiteral("play"));
  int32_t heardWhilePlaying = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const int32_t position = device_->Position();
    if (device_->Mode() != kPlaying) {
      return true;
    }
    heardWhilePlaying = std::max(heardWhilePlaying, position);
    return false;
  }));
  EXPECT_LE(heardWhilePlaying, 1000) << "the data track was played";
  EXPECT_EQ(device_->Position(), 2000);
  waitForRecordingOf(Clock::now() + kPastTheRound);

  const auto heard = recording_->samples();
  const auto start = tone_analysis::find(heard, std::span(image_).first(kRate / 10));
  ASSERT_TRUE(start);
  const auto audioEnd = *start + static_cast<std::size_t>(75 * kSamplesPerFrame);
  ASSERT_GE(heard.size(), audioEnd);
  const auto [played, expected] =
      std::mismatch(heard.begin() + static_cast<std::ptrdiff_t>(*start),
                    heard.begin() + static_cast<std::ptrdiff_t>(audioEnd), image_.begin());
  EXPECT_EQ(played, heard.begin() + static_cast<std::ptrdiff_t>(audioEnd))
      << "the track differs from "
      << (played - heard.begin() - static_cast<std::ptrdiff_t>(*start)) * 1000 / kRate
      << " ms on: " << *played << " vs " << *expected;
  expectTheRoundsStartThenSilence(heard, audioEnd);
}

TEST_F(SoundPlaybackTest, PassesADataTrackBetweenTwoAudioTracksWithoutASilence) {
  constexpr int32_t kFrames = 75;  // 1 s each: audio, data, audio
  const QString cue = images_.path(QStringLiteral("mixed.cue"));
  ASSERT_EQ(DiscImages::runGenerator(
                {QStringLiteral("--out"), cue, QStringLiteral("--noise"), QStringLiteral("3"),
                 QStringLiteral("--track-frames"), QString::number(kFrames),
                 QStringLiteral("--data-track-frames"), QString::number(kFrames),
                 QStringLiteral("--data-after"), QStringLiteral("1"),
                 QStringLiteral("--track-frames"), QString::number(kFrames)})
                .exitCode,
            0);
  // Track 1's samples, then track 3's: the data track between holds no sound.
  const std::vector<int16_t> disc = tone_analysis::imageSamples(cue);
  constexpr auto kTrack = static_cast<std::ptrdiff_t>(kFrames * kSamplesPerFrame);
  std::vector<int16_t> expected(disc.begin(), disc.begin() + kTrack);
  expected.insert(expected.end(), disc.begin() + 2 * kTrack, disc.begin() + 3 * kTrack);
  image_ = expected;
  device_ = std::make_unique<DiscTransportCdAudioDevice>(cue);
  device_->setDeviceType(QStringLiteral("CdAudio"));
  device_->setCommand(QStringLiteral("open"));
  device_->setTimeFormat(0);
  ASSERT_EQ(device_->Tracks(), 3) << "the menu lists the data track";

  device_->setCommand(QStringLiteral("play"));
  bool inTheDataTrack = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        inTheDataTrack = inTheDataTrack || device_->Track() == 2;
        return device_->Mode() != kPlaying;
      },
      milliseconds(10000)))
      << "the disc never ended";
  EXPECT_FALSE(inTheDataTrack) << "Position went through the data track";
  EXPECT_EQ(device_->Position(), device_->Length());
  waitForRecordingOf(Clock::now() + kPastTheRound);

  const auto heard = recording_->samples();
  const auto start = tone_analysis::find(heard, std::span(expected).first(kRate / 10));
  ASSERT_TRUE(start) << "the start of track 1 was never heard";
  ASSERT_GE(heard.size(), *start + expected.size()) << "the recording ends before the disc";
  const auto [played, wanted] = std::mismatch(expected.begin(), expected.end(),
                                              heard.begin() + static_cast<std::ptrdiff_t>(*start));
  EXPECT_EQ(played, expected.end()) << "the sound differs from track 1 then track 3 from "
                                    << (played - expected.begin()) * 1000 / kRate << " ms on";
}

// --- rips, read by their cue sheets

struct RipForm {
  const char* name;
  std::vector<const char*> arguments;  // for the generator's --rip
};

class SoundPlaybackRips : public SoundPlaybackTest, public testing::WithParamInterface<RipForm> {};

TEST_P(SoundPlaybackRips, PlayTheDiscTheyWereRippedFromSampleForSample) {
  QStringList arguments{QStringLiteral("--out"),          images_.path(QStringLiteral("disc.cue")),
                        QStringLiteral("--noise"),        QStringLiteral("5"),
                        QStringLiteral("--track-frames"), QStringLiteral("90"),
                        QStringLiteral("--track-frames"), QStringLiteral("60")};
  for (const char* argument : GetParam().arguments) {
    arguments << QString::fromUtf8(argument);
  }
  ASSERT_EQ(DiscImages::runGenerator(arguments).exitCode, 0);
  image_ = tone_analysis::imageSamples(images_.path(QStringLiteral("disc.cue")));
  device_ =
      std::make_unique<DiscTransportCdAudioDevice>(images_.path(QStringLiteral("disc-rip.cue")));
  device_->setDeviceType(QStringLiteral("CdAudio"));
  device_->setCommand(QStringLiteral("open"));
  device_->setTimeFormat(0);
  ASSERT_EQ(device_->Tracks(), 2);

  device_->setCommand(QStringLiteral("play"));
  ASSERT_TRUE(WaitUntil([&] { return device_->Mode() != kPlaying; }, milliseconds(10000)))
      << "the disc never ended";
  EXPECT_EQ(device_->Position(), device_->Length());
  waitForRecordingOf(Clock::now() + milliseconds(200));

  const auto heard = recording_->samples();
  const auto start = tone_analysis::find(heard, std::span(image_).first(kRate / 10));
  ASSERT_TRUE(start) << "the start of track 1 was never heard";
  ASSERT_GE(heard.size(), *start + image_.size()) << "the recording ends before the disc";
  const auto [played, expected] = std::mismatch(
      image_.begin(), image_.end(), heard.begin() + static_cast<std::ptrdiff_t>(*start));
  EXPECT_EQ(played, image_.end()) << "the sound differs from the disc from "
                                  << (played - image_.begin()) * 1000 / kRate << " ms on";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SoundPlaybackRips,
    testing::Values(RipForm{"FlacPerTrackPregapsInTheFileBefore",
                            {"--rip", "flac", "--rip-per-track", "--rip-pregap-frames", "20"}},
                    RipForm{"OneMotorola", {"--rip", "motorola"}},
                    RipForm{"WavLowerCaseCr",
                            {"--rip", "wav", "--rip-style", "lower", "--rip-style", "cr"}}),
    named_case::RowName());

// --- commands while playing

struct Step {
  const char* name;
  int32_t fromTrack;
  const char* word;
  int32_t toTrack;
};

class SoundPlaybackSteps : public SoundPlaybackTest, public testing::WithParamInterface<Step> {};

TEST_P(SoundPlaybackSteps, PlayTheOtherTrackFromItsStartAtOnce) {
  const Step& step = GetParam();
  openDisc({kTrackFrames, kTrackFrames, kTrackFrames});
  for (int32_t k = 1; k < step.fromTrack; ++k) {
    device_->setCommand(QStringLiteral("next"));
  }
  device_->setCommand(QStringLiteral("play"));
  waitToHear(step.fromTrack);
  // The reader is ahead by its whole ring by now.
  const int32_t fromMs = static_cast<int32_t>(trackOffset(step.fromTrack) * 1000 / kRate);
  ASSERT_TRUE(WaitUntil([&] { return device_->Position() >= fromMs + 300; }));

  const int32_t commandAt = device_->Position();
  device_->setCommand(QString::fromLatin1(step.word));
  EXPECT_EQ(device_->Track(), step.toTrack);
  EXPECT_EQ(device_->Mode(), kPlaying);
  waitToHear(step.toTrack);
  waitForRecordingOf(Clock::now() + milliseconds(300));

  // The old track is cut short where it was heard when the command came, not
  // played out of what the device had read ahead.
  const auto old = heardFromStartOf(step.fromTrack);
  ASSERT_TRUE(old) << "track " << step.fromTrack << " was not heard from its start";
  EXPECT_LT(old->endDiscMs - commandAt, kReadAheadMs)
      << "track " << step.fromTrack << " played on to " << old->endDiscMs << " ms after \""
      << step.word << "\" at " << commandAt << " ms: drained, not flushed";

  // Then silence, then the new track from its very first sample, and on from there.
  const auto all = recording_->samples();
  const auto start = tone_analysis::find(all, trackSamples(step.toTrack, kRate / 50), old->end);
  ASSERT_TRUE(start) << "track " << step.toTrack << " was not heard from its start after track "
                     << step.fromTrack << " was cut";
  EXPECT_TRUE(tone_analysis::silent(std::span(all).subspan(old->end, *start - old->end)))
      << "something besides silence between the tracks";
  const auto heard = recording_->samples(static_cast<int64_t>(*start), kRate / 2);
  const auto wanted = trackSamples(step.toTrack, heard.size());
  const auto [played, expected] = std::mismatch(heard.begin(), heard.end(), wanted.begin());
  EXPECT_EQ(played, heard.end()) << "track " << step.toTrack << " differs from "
                                 << (played - heard.begin()) * 1000 / kRate << " ms on";
  EXPECT_EQ(device_->Track(), step.toTrack);
}

INSTANTIATE_TEST_SUITE_P(Words, SoundPlaybackSteps,
                         testing::Values(Step{"Next", 1, "next", 2}, Step{"Prev", 2, "prev", 1}),
                         named_case::RowName());

TEST_F(SoundPlaybackTest, StopSilencesAtOnceAndNextOrPrevStaySilent) {
  openDisc({kTrackFrames, kTrackFrames, kTrackFrames});
  device_->setCommand(QStringLiteral("play"));
  waitToHear(1);
  ASSERT_TRUE(WaitUntil([&] { return device_->Position() >= 300; }));

  device_->setCommand(QStringLiteral("stop"));
  const int32_t stoppedAt = device_->Position();
  EXPECT_EQ(device_->Mode(), kStopped);
  EXPECT_GE(stoppedAt, 300);

  // The sound ends, before anything more is asked of the device: track 1 cut
  // short where it was stopped, and a tenth of a second of silence recorded after.
  std::optional<HeardRun> played;
  ASSERT_TRUE(WaitUntil([&] {
    played = heardFromStartOf(1);
    const auto sofar = recording_->samples();
    return played && played->end + kRate / 10 <= sofar.size() &&
           tone_analysis::silent(std::span(sofar).subspan(played->end));
  })) << "the sound went on after stop";
  EXPECT_LT(played->endDiscMs - stoppedAt, kReadAheadMs)
      << "track 1 played on to " << played->endDiscMs << " ms after stop at " << stoppedAt
      << " ms: drained, not flushed";
  EXPECT_EQ(device_->Position(), stoppedAt) << "Position moved on after stop";

  device_->setCommand(QStringLiteral("next"));
  EXPECT_EQ(device_->Track(), 2);
  device_->setCommand(QStringLiteral("prev"));
  EXPECT_EQ(device_->Track(), 1);
  device_->setCommand(QStringLiteral("next"));
  EXPECT_EQ(device_->Position(), 2000);
  EXPECT_EQ(device_->Mode(), kStopped);
  waitForRecordingOf(Clock::now() + milliseconds(400));

  // Silence from the cut on, after next and prev as before them.
  const auto heard = recording_->samples();
  EXPECT_TRUE(tone_analysis::silent(std::span(heard).subspan(played->end))) << "sound after stop";
}

// --- the disc taken out

struct TakingOut {
  const char* name;
  bool (*takeOut)(const QString& cue);
};

class SoundPlaybackTakenOut : public SoundPlaybackTest,
                              public testing::WithParamInterface<TakingOut> {};

TEST_P(SoundPlaybackTakenOut, ReadsNoDiscAndFallsSilent) {
  openDisc({kTrackFrames, kTrackFrames});
  device_->setCommand(QStringLiteral("play"));
  waitToHear(1);
  ASSERT_TRUE(WaitUntil([&] { return device_->Position() >= 300; }));

  const int32_t takenOutAt = device_->Position();
  ASSERT_TRUE(GetParam().takeOut(cue_));
  ASSERT_TRUE(WaitUntil([&] { return device_->Mode() == kNotReady; }))
      << "the disc is still in, by Mode " << device_->Mode();
  ExpectNoDisc(*device_);
  device_->setCommand(QStringLiteral("play"));
  device_->setCommand(QStringLiteral("next"));
  ExpectNoDisc(*device_);
  waitForRecordingOf(Clock::now() + milliseconds(600));

  // Track 1 cut short where it was when the disc went, then silence to the end.
  const auto played = heardFromStartOf(1);
  ASSERT_TRUE(played) << "track 1 was not heard from its start";
  EXPECT_LT(played->endDiscMs - takenOutAt, kReadAheadMs)
      << "track 1 played on to " << played->endDiscMs << " ms after the disc went at " << takenOutAt
      << " ms";
  const auto heard = recording_->samples();
  EXPECT_TRUE(tone_analysis::silent(std::span(heard).subspan(played->end)))
      << "sound after the disc went";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SoundPlaybackTakenOut,
    testing::Values(TakingOut{"Removed", [](const QString& cue) { return QFile::remove(cue); }},
                    TakingOut{"Renamed",
                              [](const QString& cue) {
                                return QFile::rename(cue, cue + QStringLiteral(".old"));
                              }},
                    // Cut short, the image can no longer be read: that is no scratch to
                    // play silence over.
                    TakingOut{"BinCutShort",
                              [](const QString& cue) {
                                return QFile::resize(
                                    cue.left(cue.size() - 3) + QStringLiteral("bin"), 10 * 2352);
                              }}),
    named_case::RowName());

// --- no sound server

// The sink finds the sound server through PULSE_SERVER, so the test runs
// itself in a child process that is pointed at a server that does not exist;
// this process keeps the private server.
constexpr char kWithoutServerChild[] = "SONAVEL_TEST_WITHOUT_SERVER";
constexpr char kNoSoundMessage[] = "sonavel: no sound output; playing on without sound";

void playWithoutServer() {
  DiscImages images;
  DiscTransportCdAudioDevice device(images.make(QStringLiteral("disc"), {150, 150}));
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  device.setCommand(QStringLiteral("play"));
  EXPECT_TRUE(WaitUntil([&] { return device.Position() >= 500; }))
      << "Position stood still at " << device.Position();
  EXPECT_EQ(device.Mode(), kPlaying);
  device.setCommand(QStringLiteral("stop"));
  device.setCommand(QStringLiteral("next"));
  device.setCommand(QStringLiteral("play"));
  EXPECT_TRUE(WaitUntil([&] { return device.Position() >= 2300; }));
  EXPECT_EQ(device.Mode(), kPlaying);
  EXPECT_EQ(device.Track(), 2);
}

TEST(SoundPlaybackWithoutServer, PlaysOnTheClockAndSaysSoOnce) {
  if (qEnvironmentVariableIsSet(kWithoutServerChild)) {
    playWithoutServer();
    return;
  }
  QTemporaryDir nowhere;
  const ChildProcess child = ChildProcess::run(
      {QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
       "--gtest_filter=SoundPlaybackWithoutServer.*"},
      {std::string(kWithoutServerChild) + "=1",
       "PULSE_SERVER=unix:" + nowhere.filePath(QStringLiteral("no-server")).toStdString()});
  EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
  EXPECT_EQ(QString::fromStdString(child.errors).count(QString::fromLatin1(kNoSoundMessage)), 1)
      << child.errors;
}

// --- a sound server that comes up after the device began to play

constexpr char kServerLaterChild[] = "SONAVEL_TEST_SERVER_LATER";

void startTheServerWhilePlaying() {
  PrivateSoundServer server;
  // Where the server will be; nothing answers there yet.
  qputenv("PULSE_SERVER", QByteArray::fromStdString(server.address()));

  DiscImages images;
  const QString cue = images.make(QStringLiteral("disc"), {1500, 1500});  // 2 x 20 s
  const std::vector<double> tones = readTones(cue);
  DiscTransportCdAudioDevice device(cue);
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  device.setCommand(QStringLiteral("play"));
  ASSERT_TRUE(WaitUntil([&] { return device.Position() >= 500; }))
      << "Position stood still at " << device.Position() << " without a server";

  ASSERT_TRUE(server.start()) << "no private sound server";
  const MonitorRecording recording;
  // No command after the server came up: the device finds it by itself.
  EXPECT_TRUE(WaitUntil(
      [&] { return hearsTone(recording, tones[static_cast<std::size_t>(device.Track() - 1)]); },
      milliseconds(15000)))
      << "nothing heard after the server came up";
  EXPECT_EQ(device.Mode(), kPlaying);
  device.setCommand(QStringLiteral("close"));
}

TEST(SoundPlaybackServerLater, PlaysOnTheClockAndThroughTheServerOnceItIsUp) {
  if (qEnvironmentVariableIsSet(kServerLaterChild)) {
    startTheServerWhilePlaying();
    return;
  }
  const ChildProcess child =
      ChildProcess::run({QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                         "--gtest_filter=SoundPlaybackServerLater.*"},
                        {std::string(kServerLaterChild) + "=1"});
  EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
  EXPECT_EQ(QString::fromStdString(child.errors).count(QString::fromLatin1(kNoSoundMessage)), 1)
      << child.errors;
}

// --- the sound server lost and back

constexpr char kServerLostChild[] = "SONAVEL_TEST_SERVER_LOST";

void loseTheServerAndGetItBack() {
  PrivateSoundServer server;
  ASSERT_TRUE(server.start()) << "no private sound server";
  // Before Qt first connects; parec is started with this too.
  qputenv("PULSE_SERVER", QByteArray::fromStdString(server.address()));

  DiscImages images;
  const QString cue = images.make(QStringLiteral("disc"), {1500, 1500});  // 2 x 20 s
  const std::vector<double> tones = readTones(cue);
  DiscTransportCdAudioDevice device(cue);
  device.setCommand(QStringLiteral("open"));
  device.setTimeFormat(0);
  {
    const MonitorRecording recording;
    device.setCommand(QStringLiteral("play"));
    ASSERT_TRUE(WaitUntil([&] { return hearsTone(recording, tones[0]); }))
        << "track 1 was never heard";
  }

  server.kill();
  const int32_t lostAt = device.Position();
  EXPECT_TRUE(WaitUntil([&] { return device.Position() >= lostAt + 1000; }))
      << "Position stood still at " << device.Position() << " without the server";
  EXPECT_EQ(device.Mode(), kPlaying);

  ASSERT_TRUE(server.start()) << "the private sound server did not come back";
  const MonitorRecording recording;
  // The sink tries for the server again every second until it answers, and
  // plays through it from there; a new "play" now and then, as a user might
  // give, must not stand in its way.
  auto nextPlay = Clock::now();
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (hearsTone(recording, tones[static_cast<std::size_t>(device.Track() - 1)])) {
          return true;
        }
        if (Clock::now() >= nextPlay) {
          device.setCommand(QStringLiteral("stop"));
          device.setCommand(QStringLiteral("play"));
          nextPlay += milliseconds(500);
        }
        return false;
      },
      milliseconds(20000)))
      << "no sound after the server came back";
  EXPECT_EQ(device.Mode(), kPlaying);
  device.setCommand(QStringLiteral("close"));
}

TEST(SoundPlaybackServerLost, PlaysOnTheClockAndThroughTheServerOnceItIsBack) {
  if (qEnvironmentVariableIsSet(kServerLostChild)) {
    loseTheServerAndGetItBack();
    return;
  }
  const ChildProcess child =
      ChildProcess::run({QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                         "--gtest_filter=SoundPlaybackServerLost.*"},
                        {std::string(kServerLostChild) + "=1"});
  EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
  EXPECT_EQ(QString::fromStdString(child.errors).count(QString::fromLatin1(kNoSoundMessage)), 1)
      << child.errors;
}

}  // namespace
