// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/sound/output_controls.h"
#include "common/disc_text.h"

// The program's only access to audio CDs, driven through properties alone.
//
// The contract every device keeps (tests/cdaudio_device runs one suite of it
// against each device):
// - Times and lengths are milliseconds from track 1's start; only time format 0
//   (milliseconds) is accepted, any other throws DeviceError.
// - Command words are sent exactly as the callers spell them ("stop" and "Stop",
//   "close" and "Close"); the device matches them without regard to case. An
//   unknown word throws DeviceError.
// - "open" reads the disc in the drive; "close" lets go of it.
// - Playing runs on to the disc's end without a gap and stops there, on the
//   last track; Track follows the position. "stop" holds the position and
//   "play" goes on from it; "play" at the disc's end does nothing.
// - "next" and "prev" go to the start of the next or previous track, keeping
//   the play state; "next" on the last track and "prev" on track 1 stay on that
//   track, at its start.
// - Without a disc with an audio track (or closed) every read but Mode gives 0,
//   Mode gives kModeNotReady, and commands change nothing. A drive that "open"
//   found getting its disc ready (spinning up) is the same, but Mode gives
//   kModeBecomingReady until the next "open" or "close".
// - SeekInTrack (no command word) moves within the current track, keeping the
//   play state: to its start for a negative time; at or past the track's end
//   to the next track's start, and on the last track to the disc's end, where
//   playing stops as it does at the end of the disc.
// - A track that TableOfContents() flags for pre-emphasis (the disc's control
//   bits, the Q sub-channel of its first sectors on a drive that gives it, a
//   sheet's flag) is heard through the 50/15 us de-emphasis filter, unless the
//   device was made with de-emphasis off; every other track is heard sample
//   for sample as the disc holds it. Times, walks and Position are the same
//   either way.
// - Reads never block: they look at state the device keeps, never wait for the
//   disc or the sound output. Every call comes from the user-interface thread.
// - Any read or command may throw DeviceError on a failure.
class CdAudioDevice {
 public:
  // Mode values.
  static constexpr int32_t kModeStopped = 525;
  static constexpr int32_t kModePlaying = 526;
  static constexpr int32_t kModeNotReady = 530;
  static constexpr int32_t kModeBecomingReady = 524;

  virtual ~CdAudioDevice() = default;

  virtual void setDeviceType(const QString& deviceType) = 0;
  virtual QString DeviceType() const = 0;

  // One of "open", "play", "stop", "next", "prev", "close" in any letter case
  // (CommandWord, command_words.h).
  virtual void setCommand(const QString& commandWord) = 0;

  virtual void setTimeFormat(int32_t timeFormat) = 0;
  virtual int32_t TimeFormat() const = 0;

  // Length of the whole disc; 0 when no audio disc is in the drive.
  virtual int32_t Length() = 0;
  // Number of tracks, numbered 1 to Tracks.
  virtual int32_t Tracks() = 0;
  // Number of the current track.
  virtual int32_t Track() = 0;
  // Length of the current track.
  virtual int32_t TrackLength() = 0;
  // Absolute position from the start of track 1: what is being heard.
  virtual int32_t Position() = 0;
  // kModePlaying while playing; any other value counts as not playing.
  virtual int32_t Mode() = 0;
  // The names the disc in the drive carries (CD-TEXT), read when the disc was
  // opened; empty without a disc or for one that names nothing. Never reads the
  // disc itself.
  virtual DiscText CdText() { return {}; }

  // Goes `intoTrackMs` into the current track (see the contract above); with
  // no disc, nothing.
  virtual void SeekInTrack(int32_t intoTrackMs) = 0;

  // The device's own sound as the desktop's sound server has it, none of it
  // a command word: its volume from 0.0 to 1.0 (the stream's, not the whole
  // output's), the name the mixer shows for it, and the server's requests to
  // pause it (a phone call under a role-based policy) and to play on after.
  using SoundRequest = OutputControls::Request;
  virtual double Volume() = 0;
  // Outside 0.0 to 1.0 counts as the nearer end.
  virtual void setVolume(double volume) = 0;
  virtual void setSoundName(const QString& name) = 0;
  // The server's latest request since the last call.
  virtual SoundRequest TakeSoundRequest() = 0;
  // The disc's table of contents, read when the disc was opened; nullopt
  // without a disc. Never reads the disc itself.
  virtual std::optional<DiscToc> TableOfContents() { return std::nullopt; }
};
