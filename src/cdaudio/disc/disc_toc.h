// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/disc_text.h"

// A disc's table of contents and the millisecond scale the device reports in.
//
// Track k (counting from 1) starts at frame f(k), 75 frames a second. Its
// boundary is b(k) = round((f(k) - f(1)) * 1000 / 75) ms, the lead-out's is the
// disc's length, and a track's length is the distance to the next boundary. So
// the lengths of tracks 1..k-1 add up to exactly b(k) and elapsed times never
// drift from the rounding.
class DiscToc {
 public:
  static constexpr int32_t kFramesPerSecond = 75;
  static constexpr int32_t kMaxTracks = 99;

  struct Track {
    int32_t startLsn = 0;  // first frame, as a logical sector number
    bool audio = true;     // false for a data track
    // Mastered with the 50/15 us pre-emphasis, as the disc's control bits
    // say: it is to be heard through the matching de-emphasis.
    bool preEmphasis = false;
    // Unflagged in a drive's table of contents, which some discs leave so
    // while their Q sub-channel flags the track: the reading thread asks
    // the drive (DiscSource::preEmphasisInQ) when it reaches the track.
    bool preEmphasisMayBeInQ = false;
  };

  // nullopt unless there are 1 to 99 tracks starting at ascending frames of 0
  // or more, followed by the lead-out.
  static std::optional<DiscToc> fromTracks(std::vector<Track> tracks, int32_t leadOutLsn);

  int32_t trackCount() const { return static_cast<int32_t>(tracks_.size()); }
  bool hasAudioTrack() const;
  // Track k, 1 <= k <= trackCount(); std::out_of_range otherwise.
  const Track& track(int32_t k) const;
  int32_t leadOutLsn() const { return leadOutLsn_; }

  // b(k) for 1 <= k <= trackCount() + 1, where trackCount() + 1 is the lead-out.
  int32_t boundaryMs(int32_t k) const;
  int32_t trackLengthMs(int32_t k) const;
  int32_t lengthMs() const { return boundariesMs_.back(); }
  // The track playing at this position; the last track from the disc's end on.
  int32_t trackAtMs(int32_t positionMs) const;
  // The frame heard at this position: f(1) + round(positionMs * 75 / 1000),
  // kept between track 1's start and the lead-out.
  int32_t lsnAtMs(int32_t positionMs) const;
  // The track holding this frame; 0 before track 1, the last track from the
  // lead-out on.
  int32_t trackAtLsn(int32_t lsn) const;
  // The frame after track k's last one: the next track's start or the lead-out.
  int32_t trackEndLsn(int32_t k) const;

  // The same disc with no track flagged for pre-emphasis: what plays when
  // de-emphasis is turned off.
  DiscToc withoutPreEmphasis() const;

  // The names the disc carries, read with the table of contents; track k's
  // title belongs to track k of this table.
  const DiscText& text() const { return text_; }
  void setText(DiscText text) { text_ = std::move(text); }

 private:
  DiscToc(std::vector<Track> tracks, int32_t leadOutLsn);

  std::vector<Track> tracks_;
  int32_t leadOutLsn_ = 0;
  std::vector<int32_t> boundariesMs_;  // b(1) .. b(lead-out)
  DiscText text_;
};
