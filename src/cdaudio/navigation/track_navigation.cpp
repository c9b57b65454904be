// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/navigation/track_navigation.h"

#include <limits>
#include <stdexcept>

#include "cdaudio/device/command_words.h"
#include "cdaudio/device/device_commands.h"
#include "cdaudio/device/device_error.h"

namespace {

enum class WalkEnd { AlreadyThere, Arrived, GaveUp, NoDisc };

// A device that knows its disc is gone moves nowhere: a walk there could only
// give up. A failed read is no such knowledge.
bool KnowsNoDisc(CdAudioDevice& device) {
  return IgnoringFailure([&] { return device.Mode() == CdAudioDevice::kModeNotReady; })
      .value_or(false);
}

// Each test reads the device afresh, and the "prev" test runs after a "next" of
// the same pass, so it sees where that "next" went. A read that fails counts
// as the test met. A disc found gone on the way ends the walk as one gone
// before it.
WalkEnd WalkTo(CdAudioDevice& device, int16_t target) {
  const int32_t t = target;
  const auto trackTestMet = [&device](auto test) {
    return IgnoringFailure([&] { return test(device.Track()); }).value_or(true);
  };
  for (int pass = 0; pass < kMaxWalkPasses; ++pass) {
    if (KnowsNoDisc(device)) {
      return WalkEnd::NoDisc;
    }
    if (!trackTestMet([t](int32_t track) { return track != t; })) {
      return pass == 0 ? WalkEnd::AlreadyThere : WalkEnd::Arrived;
    }
    if (trackTestMet([t](int32_t track) { return t > track; })) {
      SendIgnoringFailure(device, CommandWord::kNext);
    }
    if (trackTestMet([t](int32_t track) { return t < track; })) {
      SendIgnoringFailure(device, CommandWord::kPrev);
    }
  }
  return WalkEnd::GaveUp;
}

void Report(WalkEnd end, int16_t target, WalkFailureReport& report) {
  if (end == WalkEnd::GaveUp) {
    report.walkGaveUp(target, kMaxWalkPasses);
  } else if (end != WalkEnd::NoDisc) {
    report.walkArrived();
  }
}

// "0" and the last character of the plain decimal text below 10, else the
// digits: a negative number thus gives "0" and its last digit.
QString TimePartText(int64_t n) {
  const QString digits = QString::number(n);
  return n < 10 ? QStringLiteral("0") + digits.back() : digits;
}

}  // namespace

void PlayTrack(CdAudioDevice& device, int16_t target, WalkFailureReport& report) {
  SendIgnoringFailure(device, CommandWord::kStopCapitalised);
  WalkEnd end = WalkTo(device, target);
  if (end == WalkEnd::AlreadyThere) {
    // Only single steps land on a track's start: one back, then the walk
    // forward again (on track 1, "prev" alone does it).
    SendIgnoringFailure(device, CommandWord::kPrev);
    end = WalkTo(device, target);
  }
  Report(end, target, report);
  SendIgnoringFailure(device, CommandWord::kPlay);
}

void SeekTrack(CdAudioDevice& device, int16_t target, WalkFailureReport& report) {
  Report(WalkTo(device, target), target, report);
}

int32_t TrackElapsed(CdAudioDevice& device, const TrackLengths& lengths, int16_t k) {
  int64_t elapsed = device.Position();
  for (int i = 1; i < k; ++i) {
    elapsed -= lengths.at(i);
  }
  if (elapsed < std::numeric_limits<int32_t>::min() ||
      elapsed > std::numeric_limits<int32_t>::max()) {
    throw std::overflow_error("time into track " + std::to_string(k) +
                              " does not fit 32 bits: " + std::to_string(elapsed) + " ms");
  }
  return static_cast<int32_t>(elapsed);
}

QString FormatTrackTime(int32_t ms) {
  // 64 bits throughout, so that no 32-bit input can overflow.
  const int64_t total = ms;
  const int64_t whole = total / 1000;
  const int64_t rest = total % 1000;  // carries the sign of ms
  int64_t s = whole;
  if (rest > 500 || (rest == 500 && whole % 2 != 0)) {
    ++s;
  } else if (rest < -500 || (rest == -500 && whole % 2 != 0)) {
    --s;
  }
  const int64_t m = s / 60 - (s % 60 < 0 ? 1 : 0);  // rounded towards minus infinity
  const int64_t r = s % 60;                         // with the sign of s
  return TimePartText(m) + QLatin1Char(':') + TimePartText(r);
}
