// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fake_cd_audio_device.h"

#include <algorithm>
#include <numeric>

#include "cdaudio/device/command_words.h"
#include "cdaudio/device/device_error.h"

namespace fakes {

namespace {

const char* readName(DeviceRead read) {
  switch (read) {
    case DeviceRead::Length:
      return "Length";
    case DeviceRead::Tracks:
      return "Tracks";
    case DeviceRead::Track:
      return "Track";
    case DeviceRead::TrackLength:
      return "TrackLength";
    case DeviceRead::Position:
      return "Position";
    case DeviceRead::Mode:
      return "Mode";
  }
  return "?";
}

}  // namespace

FakeCdAudioDevice::FakeCdAudioDevice(std::vector<int32_t> trackLengthsMs) {
  insertDisc(std::move(trackLengthsMs));
}

void FakeCdAudioDevice::insertDisc(std::vector<int32_t> trackLengthsMs) {
  trackLengths_ = std::move(trackLengthsMs);
  playing_ = false;
  moveToTrack(hasDisc() ? 1 : 0);
}

void FakeCdAudioDevice::removeDisc() {
  trackLengths_.clear();
  playing_ = false;
  currentTrack_ = 0;
  position_ = 0;
}

int32_t FakeCdAudioDevice::trackStart(int32_t track) const {
  const auto count = std::clamp<int32_t>(track - 1, 0, static_cast<int32_t>(trackLengths_.size()));
  return std::accumulate(trackLengths_.begin(), trackLengths_.begin() + count, 0);
}

int32_t FakeCdAudioDevice::discLength() const {
  return std::accumulate(trackLengths_.begin(), trackLengths_.end(), 0);
}

void FakeCdAudioDevice::setCurrentTrack(int32_t track) {
  moveToTrack(track);
}

void FakeCdAudioDevice::setPosition(int32_t absoluteMs) {
  position_ = std::clamp(absoluteMs, 0, discLength());
  followPosition();
}

void FakeCdAudioDevice::setPlaying(bool playing) {
  playing_ = playing && hasDisc();
}

void FakeCdAudioDevice::holdOnTrack(int32_t track, int32_t intoTrackMs, bool playing) {
  setTrackFollowsPosition(false);
  setCurrentTrack(track);
  setPosition(trackStart(track) + intoTrackMs);
  setPlaying(playing);
}

void FakeCdAudioDevice::advance(int32_t ms) {
  if (!playing_ || !ready()) {
    return;
  }
  position_ = std::min(position_ + ms, discLength());
  if (position_ == discLength()) {
    playing_ = false;  // the disc stops at its end, on its last track
  }
  followPosition();
}

void FakeCdAudioDevice::moveToTrack(int32_t track) {
  if (!hasDisc()) {
    return;
  }
  currentTrack_ = std::clamp<int32_t>(track, 1, static_cast<int32_t>(trackLengths_.size()));
  position_ = trackStart(currentTrack_);
}

void FakeCdAudioDevice::followPosition() {
  if (!hasDisc() || !trackFollowsPosition_) {
    return;
  }
  int32_t track = 1;
  const auto count = static_cast<int32_t>(trackLengths_.size());
  while (track < count && trackStart(track + 1) <= position_) {
    ++track;
  }
  currentTrack_ = track;
}

int FakeCdAudioDevice::readCount(DeviceRead read) const {
  const auto found = readCounts_.find(read);
  return found == readCounts_.end() ? 0 : found->second;
}

void FakeCdAudioDevice::clearLogs() {
  commands_.clear();
  journal_.clear();
  readCounts_.clear();
}

void FakeCdAudioDevice::failRead(DeviceRead read, int times) {
  failingReads_[read] = times;
}

void FakeCdAudioDevice::failCommand(const QString& word, int times) {
  failingCommands_[word.toLower()] = times;
}

void FakeCdAudioDevice::countRead(DeviceRead read) {
  ++readCounts_[read];
  if (onRead) {
    onRead(read);
  }
  auto failing = failingReads_.find(read);
  if (failing == failingReads_.end() || failing->second == 0) {
    return;
  }
  if (failing->second > 0) {
    --failing->second;
  }
  throw DeviceError(std::string("fake device: injected failure reading ") + readName(read));
}

void FakeCdAudioDevice::setDeviceType(const QString& deviceType) {
  journal_ << QStringLiteral("DeviceType=") + deviceType;
  deviceType_ = deviceType;
}

void FakeCdAudioDevice::setTimeFormat(int32_t timeFormat) {
  journal_ << QStringLiteral("TimeFormat=") + QString::number(timeFormat);
  if (timeFormat != 0) {
    throw DeviceError("fake device: only milliseconds (time format 0) are supported");
  }
  timeFormat_ = timeFormat;
}

void FakeCdAudioDevice::setCommand(const QString& commandWord) {
  commands_ << commandWord;
  journal_ << QStringLiteral("Command=") + commandWord;
  const QString word = commandWord.toLower();
  auto failing = failingCommands_.find(word);
  if (failing != failingCommands_.end() && failing->second != 0) {
    if (failing->second > 0) {
      --failing->second;
    }
    throw DeviceError("fake device: injected failure of command " + commandWord.toStdString());
  }
  if (word == CommandWord::kOpen || word == CommandWord::kClose) {
    becomingReady_ = word == CommandWord::kOpen && becomingReadyOpens_ != 0;
  }
  if (becomingReady_ && word == CommandWord::kOpen) {
    if (becomingReadyOpens_ > 0) {
      --becomingReadyOpens_;
    }
    open_ = false;
  } else if (word == CommandWord::kOpen) {
    open_ = true;
  } else if (word == CommandWord::kClose) {
    open_ = false;
    playing_ = false;
  } else if (word == CommandWord::kPlay) {
    playing_ = ready() && position_ < discLength();
  } else if (word == CommandWord::kStop) {
    playing_ = false;
  } else if (word == CommandWord::kNext || word == CommandWord::kPrev) {
    if (ready() && !stuck_) {
      moveToTrack(currentTrack_ + (word == CommandWord::kNext ? stepSize_ : -stepSize_));
    }
  } else {
    throw DeviceError("fake device: unknown command " + commandWord.toStdString());
  }
}

void FakeCdAudioDevice::SeekInTrack(int32_t intoTrackMs) {
  journal_ << QStringLiteral("SeekInTrack=") + QString::number(intoTrackMs);
  if (!ready()) {
    return;
  }
  const int32_t length = trackLengths_[static_cast<size_t>(currentTrack_ - 1)];
  if (intoTrackMs < length) {
    position_ = trackStart(currentTrack_) + std::max(intoTrackMs, 0);
  } else if (currentTrack_ < static_cast<int32_t>(trackLengths_.size())) {
    moveToTrack(currentTrack_ + 1);
  } else {
    position_ = discLength();
    playing_ = false;
  }
}

void FakeCdAudioDevice::setVolume(double volume) {
  journal_ << QStringLiteral("Volume=") + QString::number(volume);
  volume_ = std::clamp(volume, 0.0, 1.0);
}

void FakeCdAudioDevice::setSoundName(const QString& name) {
  journal_ << QStringLiteral("SoundName=") + name;
}

int32_t FakeCdAudioDevice::Length() {
  countRead(DeviceRead::Length);
  if (!ready()) {
    return 0;
  }
  return reportedLength_ != 0 ? reportedLength_ : discLength();
}

int32_t FakeCdAudioDevice::Tracks() {
  countRead(DeviceRead::Tracks);
  return ready() ? static_cast<int32_t>(trackLengths_.size()) : 0;
}

int32_t FakeCdAudioDevice::Track() {
  countRead(DeviceRead::Track);
  return ready() ? currentTrack_ : 0;
}

int32_t FakeCdAudioDevice::TrackLength() {
  countRead(DeviceRead::TrackLength);
  return ready() ? trackLengths_[static_cast<size_t>(currentTrack_ - 1)] : 0;
}

int32_t FakeCdAudioDevice::Position() {
  countRead(DeviceRead::Position);
  return ready() ? position_ : 0;
}

int32_t FakeCdAudioDevice::Mode() {
  countRead(DeviceRead::Mode);
  if (!ready()) {
    return becomingReady_ ? kModeBecomingReady : kModeNotReady;
  }
  return playing_ ? kModePlaying : kModeStopped;
}

}  // namespace fakes

std::optional<DiscToc> fakes::FakeCdAudioDevice::TableOfContents() {
  if (!ready()) {
    return std::nullopt;
  }
  std::vector<DiscToc::Track> tracks;
  int64_t startMs = 0;
  for (std::size_t i = 0; i < trackLengths_.size(); ++i) {
    tracks.push_back({static_cast<int32_t>(startMs * DiscToc::kFramesPerSecond / 1000), true,
                      i < preEmphasis_.size() && preEmphasis_[i]});
    startMs += trackLengths_[i];
  }
  return DiscToc::fromTracks(std::move(tracks),
                             static_cast<int32_t>(startMs * DiscToc::kFramesPerSecond / 1000));
}
