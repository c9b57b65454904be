// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// A disc's table of contents as MusicBrainz counts it: the first and last
// audio track, each audio track's start and the lead-out, in sectors from the
// disc's very start (the 150-sector lead-in included). A data track after the
// last audio track (an Enhanced CD) is left out, and the audio session then
// ends 11400 sectors before it, as MusicBrainz's disc ID calculation says.
struct MusicBrainzToc {
  static constexpr int32_t kLeadInSectors = 150;
  static constexpr int32_t kSessionGapSectors = 11400;
  static constexpr int32_t kMaxTrackNumber = 99;

  int32_t firstTrack = 1;
  int32_t lastTrack = 0;
  int32_t leadOut = 0;
  std::vector<int32_t> trackStarts;  // track firstTrack + i at i

  struct DiscTrack {
    int32_t startLsn = 0;
    bool audio = true;
  };
  // From a disc's tracks (numbered from 1) and its lead-out, in logical sector
  // numbers; nullopt for a disc without audio tracks, with audio tracks not
  // next to each other, or with numbers out of order.
  static std::optional<MusicBrainzToc> fromDisc(const std::vector<DiscTrack>& tracks,
                                                int32_t leadOutLsn);

  // The numbers as "first last lead-out start..." (what the lookup helper is
  // given, and with "+" between them, MusicBrainz's toc= parameter).
  QStringList numbers() const;
  // The reverse of numbers(); nullopt unless they make a table libdiscid
  // accepts the shape of (1 <= first <= last <= 99, one start per track,
  // starts ascending and before the lead-out).
  static std::optional<MusicBrainzToc> fromNumbers(const QStringList& numbers);

  int32_t trackCount() const { return lastTrack - firstTrack + 1; }

  bool operator==(const MusicBrainzToc&) const = default;
};

// The MusicBrainz disc ID of the table, computed by libdiscid (discid_put);
// empty when libdiscid refuses the table.
QString MusicBrainzDiscId(const MusicBrainzToc& toc);

// Whether `text` has the shape of a disc ID (28 characters of MusicBrainz's
// base-64 alphabet, "." "_" "-" included): safe as a file name and in a URL.
bool IsMusicBrainzDiscId(const QString& text);
