// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "cdaudio/device/cd_audio_device.h"

namespace fakes {

enum class DeviceRead { Length, Tracks, Track, TrackLength, Position, Mode };

// A scripted CD audio device for tests.
//
// It holds a disc as a table of track lengths, the current track, the absolute
// position and the play state. Its clock moves only through advance(). Every
// property set is kept in journal() and every command word, exactly as sent, in
// commands(). Reads and commands can be made to fail, and "next"/"prev" can be
// made to jump by several tracks or to get stuck. Unless told otherwise it keeps
// the contract in cd_audio_device.h, which the device contract suite checks.
class FakeCdAudioDevice : public CdAudioDevice {
 public:
  static constexpr int kAlways = -1;

  // An open device with no disc.
  FakeCdAudioDevice() = default;
  // An open device standing at the start of track 1 of a disc with these lengths.
  explicit FakeCdAudioDevice(std::vector<int32_t> trackLengthsMs);

  // --- the disc
  void insertDisc(std::vector<int32_t> trackLengthsMs);
  void removeDisc();
  bool hasDisc() const { return !trackLengths_.empty(); }
  // The names the disc carries; kept across insertDisc, given only with a disc.
  void setDiscText(DiscText text) { discText_ = std::move(text); }
  // The tracks flagged for pre-emphasis in the table of contents, by index
  // from 0 for track 1; kept across insertDisc.
  void setPreEmphasis(std::vector<bool> flagged) { preEmphasis_ = std::move(flagged); }
  // Reports this length instead of the sum of the tracks (0 = the sum).
  void setReportedLength(int32_t lengthMs) { reportedLength_ = lengthMs; }

  // --- transport state, set directly
  void setCurrentTrack(int32_t track);  // at its start
  void setPosition(int32_t absoluteMs);
  void setPlaying(bool playing);
  bool isPlaying() const { return playing_; }
  bool isOpen() const { return open_; }
  int32_t currentTrack() const { return currentTrack_; }
  int32_t position() const { return position_; }
  // Start of track k in ms from the start of track 1.
  int32_t trackStart(int32_t track) const;

  // --- the clock: while playing, the position moves on by this much
  void advance(int32_t ms);

  // --- logs
  const QStringList& commands() const { return commands_; }
  const QStringList& journal() const { return journal_; }
  int readCount(DeviceRead read) const;
  void clearLogs();
  // Called at every read, before it answers: lets a test look at the program
  // in the middle of a handler.
  std::function<void(DeviceRead)> onRead;

  // --- faults
  // The next `times` reads of `read` throw DeviceError (kAlways: every one).
  void failRead(DeviceRead read, int times = 1);
  // The next `times` commands with this word (any case) throw DeviceError.
  void failCommand(const QString& word, int times = 1);
  // "next"/"prev" move by this many tracks (stopping at the disc's ends).
  void setStepSize(int32_t tracks) { stepSize_ = tracks; }
  // Whether Track follows the position into the next track (the default), or
  // stays where "next"/"prev" or setCurrentTrack put it.
  void setTrackFollowsPosition(bool follows) { trackFollowsPosition_ = follows; }
  // Stands `intoTrackMs` into `track`, playing or not, with Track held on it
  // even at the track's very end.
  void holdOnTrack(int32_t track, int32_t intoTrackMs, bool playing);
  // "next"/"prev" are accepted but move nothing.
  void setStuck(bool stuck) { stuck_ = stuck; }
  // The next `opens` "open" commands (kAlways: every one) find the drive
  // getting its disc ready: no disc, Mode kModeBecomingReady.
  void setBecomingReady(int opens) { becomingReadyOpens_ = opens; }

  // --- CdAudioDevice
  void setDeviceType(const QString& deviceType) override;
  QString DeviceType() const override { return deviceType_; }
  void setCommand(const QString& commandWord) override;
  void setTimeFormat(int32_t timeFormat) override;
  int32_t TimeFormat() const override { return timeFormat_; }
  int32_t Length() override;
  int32_t Tracks() override;
  int32_t Track() override;
  int32_t TrackLength() override;
  int32_t Position() override;
  int32_t Mode() override;
  DiscText CdText() override { return ready() ? discText_ : DiscText{}; }
  // Kept in journal() as "SeekInTrack=<ms>".
  void SeekInTrack(int32_t intoTrackMs) override;
  double Volume() override { return volume_; }
  void setVolume(double volume) override;
  // Kept in journal() as "SoundName=<name>".
  void setSoundName(const QString& name) override;
  SoundRequest TakeSoundRequest() override {
    return std::exchange(soundRequest_, SoundRequest::None);
  }
  // --- the sound server: its volume and its request, as if it had sent them
  void serverSetsVolume(double volume) { volume_ = volume; }
  void serverRequests(SoundRequest request) { soundRequest_ = request; }
  // Track 1 at sector 0, each track as many sectors as its length makes.
  std::optional<DiscToc> TableOfContents() override;

 private:
  void countRead(DeviceRead read);
  bool ready() const { return open_ && hasDisc(); }
  int32_t discLength() const;
  void moveToTrack(int32_t track);
  void followPosition();

  std::vector<int32_t> trackLengths_;
  int32_t reportedLength_ = 0;
  DiscText discText_;
  std::vector<bool> preEmphasis_;
  int32_t currentTrack_ = 0;
  int32_t position_ = 0;
  bool playing_ = false;
  int becomingReadyOpens_ = 0;
  bool becomingReady_ = false;
  bool open_ = true;
  int32_t stepSize_ = 1;
  bool stuck_ = false;
  bool trackFollowsPosition_ = true;
  QString deviceType_;
  int32_t timeFormat_ = 0;
  double volume_ = 1.0;
  SoundRequest soundRequest_ = SoundRequest::None;
  QStringList commands_;
  QStringList journal_;
  std::map<DeviceRead, int> readCounts_;
  std::map<DeviceRead, int> failingReads_;
  std::map<QString, int> failingCommands_;
};

}  // namespace fakes
