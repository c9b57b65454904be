// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/disc_toc.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// round(frames * 1000 / 75) = round(frames * 40 / 3): a third never ties.
int64_t framesToMs(int64_t frames) {
  // Adding 1 before the division lifts only a remainder of 2: 1 frame gives 41 / 3 = 13, 2 frames
  // give 81 / 3 = 27. This holds for frames >= 0, since the division truncates toward zero.
  return (frames * 40 + 1) / 3;
}

}  // namespace

std::optional<DiscToc> DiscToc::fromTracks(std::vector<Track> tracks, int32_t leadOutLsn) {
  if (tracks.empty() || tracks.size() > static_cast<std::size_t>(kMaxTracks) ||
      tracks.front().startLsn < 0) {
    return std::nullopt;
  }
  // Starts must strictly ascend, as the binary searches below rely on sorted values; two tracks at
  // one frame are refused.
  for (std::size_t i = 1; i < tracks.size(); ++i) {
    if (tracks[i].startLsn <= tracks[i - 1].startLsn) {
      return std::nullopt;
    }
  }
  // Every time must fit the device's 32-bit milliseconds.
  const int64_t discFrames = static_cast<int64_t>(leadOutLsn) - tracks.front().startLsn;
  // No boundary lies past the lead-out's, so this one check covers every narrowing cast in the
  // constructor.
  if (leadOutLsn <= tracks.back().startLsn || framesToMs(discFrames) > INT32_MAX) {
    return std::nullopt;
  }
  return DiscToc(std::move(tracks), leadOutLsn);
}

DiscToc::DiscToc(std::vector<Track> tracks, int32_t leadOutLsn)
    : tracks_(std::move(tracks)), leadOutLsn_(leadOutLsn) {
  // Times count from track 1's start, not from frame 0: starts at 150 and 300 become 0 and 2000
  // ms.
  const int64_t first = tracks_.front().startLsn;
  boundariesMs_.reserve(tracks_.size() + 1);
  for (const Track& track : tracks_) {
    boundariesMs_.push_back(static_cast<int32_t>(framesToMs(track.startLsn - first)));
  }
  boundariesMs_.push_back(static_cast<int32_t>(framesToMs(leadOutLsn_ - first)));
}

bool DiscToc::hasAudioTrack() const {
  return std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.audio; });
}

const DiscToc::Track& DiscToc::track(int32_t k) const {
  if (k < 1 || k > trackCount()) {
    throw std::out_of_range("no track " + std::to_string(k) + " on the disc");
  }
  return tracks_[static_cast<std::size_t>(k - 1)];
}

int32_t DiscToc::boundaryMs(int32_t k) const {
  if (k < 1 || k > trackCount() + 1) {
    throw std::out_of_range("no boundary " + std::to_string(k) + " on the disc");
  }
  return boundariesMs_[static_cast<std::size_t>(k - 1)];
}

int32_t DiscToc::trackLengthMs(int32_t k) const {
  if (k < 1 || k > trackCount()) {
    throw std::out_of_range("no track " + std::to_string(k) + " on the disc");
  }
  // Starts at 0 and 1 with the lead-out at 2 give boundaries 0, 13 and 27, so lengths of 13 and
  // 14.
  return boundaryMs(k + 1) - boundaryMs(k);
}

int32_t DiscToc::trackAtMs(int32_t positionMs) const {
  // The first boundary past the position ends the track that holds it.
  const auto tracksEnd = boundariesMs_.end() - 1;
  // Leaving the lead-out out of the search keeps late positions on the last track. With boundaries
  // 0, 2000 and 5000, both 2000 and 6000 give track 2; a negative position finds index 0, which
  // max() raises to 1.
  const auto next = std::upper_bound(boundariesMs_.begin(), tracksEnd, positionMs);
  return std::max<int32_t>(1, static_cast<int32_t>(next - boundariesMs_.begin()));
}

int32_t DiscToc::lsnAtMs(int32_t positionMs) const {
  const int64_t first = tracks_.front().startLsn;
  // Widened to 64 bits because positionMs * 75 can overflow 32. A boundary leads back to its own
  // frame: 27 ms gives 2525 / 1000 = 2.
  const int64_t frames =
      (static_cast<int64_t>(std::max(positionMs, 0)) * kFramesPerSecond + 500) / 1000;
  return static_cast<int32_t>(std::min<int64_t>(first + frames, leadOutLsn_));
}

int32_t DiscToc::trackAtLsn(int32_t lsn) const {
  const auto next =
      std::upper_bound(tracks_.begin(), tracks_.end(), lsn,
                       [](int32_t frame, const Track& t) { return frame < t.startLsn; });
  // The count of tracks starting at or before the frame is the track's number.
  return static_cast<int32_t>(next - tracks_.begin());
}

int32_t DiscToc::trackEndLsn(int32_t k) const {
  if (k < 1 || k > trackCount()) {
    throw std::out_of_range("no track " + std::to_string(k) + " on the disc");
  }
  // Index k, counting from 0, is track k + 1.
  return k < trackCount() ? tracks_[static_cast<std::size_t>(k)].startLsn : leadOutLsn_;
}

DiscToc DiscToc::withoutPreEmphasis() const {
  DiscToc plain = *this;
  for (Track& track : plain.tracks_) {
    // Both flags go, or the track would still count as one to ask the Q sub-channel about.
    track.preEmphasis = false;
    track.preEmphasisMayBeInQ = false;
  }
  return plain;
}
