// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/musicbrainz_toc.h"

#include <discid/discid.h>

#include <algorithm>
#include <array>
#include <memory>

std::optional<MusicBrainzToc> MusicBrainzToc::fromDisc(const std::vector<DiscTrack>& tracks,
                                                       int32_t leadOutLsn) {
  int32_t first = 0;
  int32_t last = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (!tracks[i].audio) {
      continue;
    }
    const auto number = static_cast<int32_t>(i + 1);
    if (first == 0) {
      first = number;
    } else if (number != last + 1) {
      return std::nullopt;
    }
    last = number;
  }
  if (first == 0 || last > kMaxTrackNumber) {
    return std::nullopt;
  }
  MusicBrainzToc toc;
  toc.firstTrack = first;
  toc.lastTrack = last;
  for (int32_t k = first; k <= last; ++k) {
    toc.trackStarts.push_back(tracks[static_cast<size_t>(k - 1)].startLsn + kLeadInSectors);
  }
  const bool dataTrackFollows = static_cast<size_t>(last) < tracks.size();
  toc.leadOut = dataTrackFollows ? tracks[static_cast<size_t>(last)].startLsn - kSessionGapSectors +
                                       kLeadInSectors
                                 : leadOutLsn + kLeadInSectors;
  if (toc.leadOut <= toc.trackStarts.back()) {
    return std::nullopt;
  }
  return toc;
}

QStringList MusicBrainzToc::numbers() const {
  QStringList out{QString::number(firstTrack), QString::number(lastTrack),
                  QString::number(leadOut)};
  for (const int32_t start : trackStarts) {
    out << QString::number(start);
  }
  return out;
}

std::optional<MusicBrainzToc> MusicBrainzToc::fromNumbers(const QStringList& numbers) {
  if (numbers.size() < 4 || numbers.size() > 3 + kMaxTrackNumber) {
    return std::nullopt;
  }
  std::vector<int32_t> values;
  for (const QString& text : numbers) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || text != QString::number(value)) {
      return std::nullopt;
    }
    values.push_back(value);
  }
  MusicBrainzToc toc;
  toc.firstTrack = values[0];
  toc.lastTrack = values[1];
  toc.leadOut = values[2];
  toc.trackStarts.assign(values.begin() + 3, values.end());
  if (toc.firstTrack < 1 || toc.lastTrack < toc.firstTrack || toc.lastTrack > kMaxTrackNumber ||
      static_cast<int32_t>(toc.trackStarts.size()) != toc.trackCount()) {
    return std::nullopt;
  }
  for (size_t i = 0; i < toc.trackStarts.size(); ++i) {
    const int32_t next = i + 1 < toc.trackStarts.size() ? toc.trackStarts[i + 1] : toc.leadOut;
    if (toc.trackStarts[i] >= next) {
      return std::nullopt;
    }
  }
  return toc;
}

QString MusicBrainzDiscId(const MusicBrainzToc& toc) {
  const std::unique_ptr<DiscId, decltype(&discid_free)> disc(discid_new(), &discid_free);
  if (!disc || static_cast<int32_t>(toc.trackStarts.size()) != toc.trackCount() ||
      toc.lastTrack > MusicBrainzToc::kMaxTrackNumber || toc.firstTrack < 1) {
    return {};
  }
  // libdiscid's layout: the lead-out at 0, track k's start at k.
  std::array<int, 100> offsets{};
  offsets[0] = toc.leadOut;
  for (int32_t k = toc.firstTrack; k <= toc.lastTrack; ++k) {
    offsets[static_cast<size_t>(k)] = toc.trackStarts[static_cast<size_t>(k - toc.firstTrack)];
  }
  if (discid_put(disc.get(), toc.firstTrack, toc.lastTrack, offsets.data()) == 0) {
    return {};
  }
  return QString::fromLatin1(discid_get_id(disc.get()));
}

bool IsMusicBrainzDiscId(const QString& text) {
  // Checked by hand: a regular expression would load PCRE2's compiler into
  // the player for this one check.
  constexpr qsizetype kLength = 28;
  return text.size() == kLength && std::all_of(text.begin(), text.end(), [](QChar c) {
           return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                  (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                  (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                  c == QLatin1Char('_') || c == QLatin1Char('-');
         });
}
