// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/sound/output_controls.h"

// Plays the disc for the device and tells what is being heard.
//
// The device keeps the transport state (current track, playing or not) and asks
// the transport only where playback has got to, so a silent clock and the real
// sound path are interchangeable behind it.
class PlaybackTransport {
 public:
  virtual ~PlaybackTransport() = default;

  // Plays `toc` from `fromMs` (milliseconds from track 1's start) on to the
  // disc's end without a gap, replacing whatever was playing.
  virtual void play(const DiscToc& toc, int32_t fromMs) = 0;
  // Stops at once; silence follows without draining what was queued. Never
  // waits for the disc or the sound output.
  virtual void stop() = 0;
  // Stops and lets go of the disc without waiting: a read in progress ends on
  // its own thread. waitUntilReleased() follows before the next play().
  virtual void release() = 0;
  // Returns once nothing reads the disc any more, so that it can be closed. May
  // wait for a read in progress, so it may run on a thread of its own while no
  // other call is made.
  virtual void waitUntilReleased() = 0;
  // The position being heard, on the toc's millisecond scale. It advances while
  // playing and stays at the disc's length once the end has been heard.
  virtual int32_t heardPositionMs() const = 0;
  // Shortly after the end has been heard, the sound may still run on into the
  // first audio track, so that playing the disc again from there costs no
  // silence: then it plays on (no stop() need come first), the heard position
  // becomes how far into that track it has been heard, and this returns true.
  // Otherwise false, and play() starts it.
  virtual bool playOnIntoTheRound() = 0;

  // The volume of what plays, 0.0 to 1.0, as the sound server has it.
  virtual double volume() const = 0;
  virtual void setVolume(double volume) = 0;
  // Names what plays (UTF-8) for the desktop's mixer.
  virtual void setSoundName(std::string name) = 0;
  // The sound server's latest request since the last call.
  virtual OutputControls::Request takeServerRequest() = 0;
};
