// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/navigation/track_lengths.h"
#include "cdaudio/navigation/walk_failure_report.h"

// Moving the device between tracks and telling the time within a track.
//
// The device is only ever stepped by single "next"/"prev" commands and its own
// answer is tested after every step, so a device that jumps by several tracks
// still ends on the right one.

// A walk gives up after this many passes: more than three times the longest
// walk on a disc of 99 tracks, yet only microseconds on a device without a disc.
// PlayTrack to the track the device stands on walks twice, each within this.
inline constexpr int kMaxWalkPasses = 300;

// Stops the device, walks it to `target` and plays it from its start. A device
// already on `target` may stand anywhere in it, even at its end, so it is sent
// "prev" and walked back, which lands on the track's start ("prev" on track 1
// stays there, at the start). Device failures are ignored step by step; when
// the walk gives up, `report` hears of it and the device still gets "play" and
// plays from wherever it stands. A device that says it has no disc (Mode not
// ready) is not walked: it gets "Stop" and "play" only, and nothing is told.
void PlayTrack(CdAudioDevice& device, int16_t target, WalkFailureReport& report);

// Walks the device to `target` without changing whether it plays; a device
// without a disc is left alone.
void SeekTrack(CdAudioDevice& device, int16_t target, WalkFailureReport& report);

// Milliseconds into track `k`: the device's position less the lengths of tracks
// 1 to k-1. A failed Position read, a k above 101 (no table entry) or a result
// beyond 32 bits is passed on as an exception.
int32_t TrackElapsed(CdAudioDevice& device, const TrackLengths& lengths, int16_t k);

// Milliseconds as minutes:seconds, seconds rounded half to even.
QString FormatTrackTime(int32_t ms);
